// A small observable record outside React: the screen's own state (the view,
// the selection, what a gesture shows) lives in one, and components read it
// through a selector hook, so a change redraws only those whose part changed.

type Listener = () => void;

export class StateCell<T extends object> {
  private listeners = new Set<Listener>();

  constructor(private state: T) {}

  getState = (): T => this.state;

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Changes the named fields; listeners hear of it only when one of them really changed. */
  patch(change: Partial<T>): void {
    let changed = false;
    for (const key of Object.keys(change) as (keyof T)[]) {
      if (!Object.is(this.state[key], change[key])) {
        changed = true;
        break;
      }
    }
    if (!changed) return;
    this.state = { ...this.state, ...change };
    this.listeners.forEach((l) => l());
  }
}
