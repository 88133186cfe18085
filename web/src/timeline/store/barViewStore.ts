// The view state every bar reads (hover, search, marks), kept outside the
// components: each bar selects its own look from it, so one change redraws
// only the bars it concerns.

import type { BarViewState } from "../view/barLook";
import { taskMarks } from "../view/taskMarks";

type Listener = () => void;

export class BarViewStore {
  private state: BarViewState = {
    gid: null,
    group: null,
    marks: taskMarks([]),
    searchGroups: null,
    resizeEdgeId: null,
    openGroup: null,
    spotlightGroup: null,
  };
  private readonly listeners = new Set<Listener>();

  getState = (): BarViewState => this.state;

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Changes the named fields; listeners hear only of a real change. */
  set(change: Partial<BarViewState>): void {
    let changed = false;
    for (const key of Object.keys(change) as (keyof BarViewState)[]) {
      if (this.state[key] !== change[key]) changed = true;
    }
    if (!changed) return;
    this.state = { ...this.state, ...change };
    this.listeners.forEach((l) => l());
  }

  setGid = (gid: string | null): void => this.set({ gid });
  setGroup = (group: string | null): void => this.set({ group });
}
