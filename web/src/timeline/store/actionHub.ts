// The one object the rows and bars report through, kept outside the
// components. Its members stay the same functions for the screen's life and
// call the handlers the screen last committed, so a row or bar never draws
// again because a handler was made anew. What the viewer may not do is an
// absent member (a bar without a resize handle, a row that makes no slot),
// so the object is made again only when the set of members changes.

type Handlers = object;

const presentKeys = (handlers: Handlers) =>
  Object.entries(handlers)
    .filter(([, value]) => typeof value === "function")
    .map(([key]) => key)
    .sort()
    .join(",");

export class ActionHub<T extends Handlers> {
  private committed: T | null = null;
  private made: T | null = null;
  private keys = "";

  /**
   * The actions for `handlers`: the object handed out before, unless the
   * members present differ. Safe to call while drawing: nothing it returns
   * calls `handlers` until they are committed.
   */
  actionsFor(handlers: T): T {
    const keys = presentKeys(handlers);
    if (this.made && keys === this.keys) return this.made;
    const made: Record<string, (...args: unknown[]) => unknown> = {};
    for (const key of keys === "" ? [] : keys.split(",")) {
      made[key] = (...args) => {
        const handler = (this.committed as Record<string, unknown> | null)?.[key];
        return typeof handler === "function" ? handler(...args) : undefined;
      };
    }
    this.keys = keys;
    this.made = made as T;
    return this.made;
  }

  /** The handlers the actions call from now on (once the drawing that made them is on screen). */
  commit(handlers: T): void {
    this.committed = handlers;
  }
}
