// A plain click on an empty spot of a row's track closes the Asana pane, but
// a double click there must leave it open (the track has work of its own for
// a double click). The first click of a double click cannot tell, so the
// close waits out the double-click interval: a further click of the same
// series drops it, and so does anything that takes the pane elsewhere first.

/** The longest pause between the two clicks of a double click that the close waits out. */
export const DOUBLE_CLICK_MS = 500;

export interface CloseTimers {
  set(run: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

export class RowClickClose {
  private pending: unknown = null;

  constructor(
    private readonly timers: CloseTimers,
    private readonly close: () => void,
  ) {}

  /** A plain click on an empty spot of a track, with its click count (at most 1 for a single click). */
  trackClick(count: number): void {
    this.cancel();
    if (count > 1) return;
    this.pending = this.timers.set(() => {
      this.pending = null;
      this.close();
    }, DOUBLE_CLICK_MS);
  }

  /** Any click counted as the second or a later one of a series: a close waiting for it is dropped. */
  repeatClick(): void {
    this.cancel();
  }

  cancel = (): void => {
    if (this.pending !== null) this.timers.clear(this.pending);
    this.pending = null;
  };
}
