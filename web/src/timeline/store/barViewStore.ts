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
  /** During a hold, the hover the pointer's enters and leaves ask for; shown once the hold ends. */
  private heldHover: Pick<BarViewState, "gid" | "group"> | null = null;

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

  /** The hover as the pointer has it: during a hold, the one the bars will show once it ends. */
  hover = (): Pick<BarViewState, "gid" | "group"> => this.heldHover ?? { gid: this.state.gid, group: this.state.group };

  setGid = (gid: string | null): void => this.setHover({ gid });
  setGroup = (group: string | null): void => this.setHover({ group });

  /**
   * Holds the hover look (the task in hover lit, the others dimmed) as it is,
   * for as long as a bar is dragged. The dragged bar follows the pointer a
   * frame late, so the pointer keeps leaving and entering it and the bars it
   * crosses; each change would fade every bar in the drawn window in or out,
   * thousands of animations at once at a wide zoom. Ending the hold shows the
   * hover where the pointer is then.
   */
  holdHover(on: boolean): void {
    if (on) {
      this.heldHover ??= this.hover();
      return;
    }
    const held = this.heldHover;
    this.heldHover = null;
    if (held) this.set(held);
  }

  private setHover(change: Partial<Pick<BarViewState, "gid" | "group">>): void {
    if (this.heldHover) this.heldHover = { ...this.heldHover, ...change };
    else this.set(change);
  }
}
