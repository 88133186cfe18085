// One minute after the back end reports a hole, the screen asks to close it,
// unless a gesture or a dialog is under way: then it waits another minute. A
// hole that a later snapshot no longer reports stops waiting.

const HOLE_WAIT_MS = 60_000;

type Timer = ReturnType<typeof setTimeout>;

export class HoleTimers {
  private readonly timers = new Map<string, Timer>();

  /** `busy`: whether the close must wait; `close`: asks the back end to close the hole. */
  constructor(
    private readonly busy: () => boolean,
    private readonly close: (id: string) => void,
    private readonly waitMs = HOLE_WAIT_MS,
  ) {}

  /** Follows the holes the shown snapshot reports: a new one starts its minute, one still reported keeps its own. */
  follow(holes: readonly string[] | undefined): void {
    const live = new Set(holes ?? []);
    for (const [id, t] of this.timers) {
      if (!live.has(id)) {
        clearTimeout(t);
        this.timers.delete(id);
      }
    }
    for (const id of live) if (!this.timers.has(id)) this.arm(id);
  }

  dispose(): void {
    this.timers.forEach(clearTimeout);
    this.timers.clear();
  }

  private arm(id: string): void {
    this.timers.set(
      id,
      setTimeout(() => {
        if (this.busy()) {
          this.arm(id);
          return;
        }
        this.timers.delete(id);
        this.close(id);
      }, this.waitMs),
    );
  }
}
