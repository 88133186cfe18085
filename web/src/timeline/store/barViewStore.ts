// The view state every bar reads (hover, search, marks), kept outside the
// components: each bar selects its own look from it, so one change redraws
// only the bars it concerns.

import type { BarViewState } from "../view/barLook";
import { taskMarks } from "../view/taskMarks";

type Listener = () => void;

/** Listeners by a key (a task, an Asana task): a change tells only the keys it concerns. */
class KeyedListeners {
  private readonly byKey = new Map<string, Set<Listener>>();

  add(key: string, listener: Listener): () => void {
    let set = this.byKey.get(key);
    if (!set) this.byKey.set(key, (set = new Set()));
    set.add(listener);
    return () => {
      set.delete(listener);
      if (set.size === 0 && this.byKey.get(key) === set) this.byKey.delete(key);
    };
  }

  tell(key: string | null): void {
    if (key != null) this.byKey.get(key)?.forEach((l) => l());
  }

  tellAll(): void {
    for (const set of this.byKey.values()) set.forEach((l) => l());
  }
}

/** The fields of the hover: a change of only these concerns the bars of the tasks it enters and leaves. */
const HOVER_FIELDS: ReadonlySet<keyof BarViewState> = new Set(["gid", "group", "groupParts"]);

export class BarViewStore {
  private state: BarViewState = {
    gid: null,
    group: null,
    groupParts: null,
    marks: taskMarks([]),
    searchGroups: null,
    resizeEdgeId: null,
    openGroup: null,
    spotlightGroup: null,
  };
  private readonly listeners = new Set<Listener>();
  /** Listeners that care about one task's bars (each bar's look). */
  private readonly taskListeners = new KeyedListeners();
  /** The same bars' listeners by their Asana task, which the hover lights too. */
  private readonly gidListeners = new KeyedListeners();
  /** During a hold, the hover the pointer's enters and leaves ask for; shown once the hold ends. */
  private heldHover: Pick<BarViewState, "gid" | "group"> | null = null;
  /** Who holds the hover (a drag, the view moving). */
  private readonly holders = new Set<string>();

  getState = (): BarViewState => this.state;

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Listens for changes that may concern the bars of one task. */
  subscribeTask = (task: string, listener: Listener): (() => void) => this.taskListeners.add(task, listener);

  /** Listens for changes that may concern the bars of one Asana task. */
  subscribeGid = (gid: string, listener: Listener): (() => void) => this.gidListeners.add(gid, listener);

  /**
   * Changes the named fields; listeners hear only of a real change. A change
   * of the hover alone tells the bars of the tasks (and Asana tasks) it leaves
   * and enters: the dimming of all the others is the container's, which the
   * general listeners follow. When only the marks change and `tasks` names
   * every task whose counts differ, only those tasks' listeners hear of it.
   */
  set(change: Partial<BarViewState>, tasks: ReadonlySet<string> | null = null): void {
    let changed = false;
    let marksOnly = true;
    let hoverOnly = true;
    for (const key of Object.keys(change) as (keyof BarViewState)[]) {
      if (this.state[key] === change[key]) continue;
      changed = true;
      if (key !== "marks") marksOnly = false;
      if (!HOVER_FIELDS.has(key)) hoverOnly = false;
    }
    if (!changed) return;
    const before = this.state;
    this.state = { ...this.state, ...change };
    this.listeners.forEach((l) => l());
    if (hoverOnly) {
      if (this.state.group !== before.group) {
        this.taskListeners.tell(before.group);
        this.taskListeners.tell(this.state.group);
      } else if (this.state.groupParts !== before.groupParts) {
        this.taskListeners.tell(this.state.group);
      }
      if (this.state.gid !== before.gid) {
        this.gidListeners.tell(before.gid);
        this.gidListeners.tell(this.state.gid);
      }
    } else if (tasks && marksOnly) {
      for (const task of tasks) this.taskListeners.tell(task);
    } else {
      this.taskListeners.tellAll();
    }
  }

  /** The hover as the pointer has it: during a hold, the one the bars will show once it ends. */
  hover = (): Pick<BarViewState, "gid" | "group"> => this.heldHover ?? { gid: this.state.gid, group: this.state.group };

  /**
   * The pointer left a bar of `task` (Asana task `gid`), or the bar went
   * while under it (a zoom or pan took it out of the drawn window): the hover
   * it set ends, unless another bar has set its own since.
   */
  leaveBar = (gid: string, task: string): void => {
    const now = this.hover();
    if (gid !== "" && now.gid === gid) this.setGid(null);
    if (now.group === task) this.setGroup(null);
  };

  setGid = (gid: string | null): void => this.setHover({ gid });
  setGroup = (group: string | null): void => this.setHover({ group });

  /**
   * Holds the hover look (the task in hover lit, the others dimmed) as it is,
   * for as long as a bar is dragged. The dragged bar follows the pointer a
   * frame late, so the pointer keeps leaving and entering it and the bars it
   * crosses; each change would fade every bar in the drawn window in or out,
   * thousands of animations at once at a wide zoom. The hovered task's part
   * count is held too, as a drag's preview splits or joins the dragged task.
   * Ending the hold shows the hover where the pointer is then. The view
   * moving under a resting pointer (see HoverHold) holds it too: each
   * holder (`by`) takes and lets go of its own hold, and the look follows
   * the pointer again once none holds it.
   */
  holdHover(on: boolean, by = "drag"): void {
    if (on) {
      this.holders.add(by);
      if (this.heldHover) return;
      this.heldHover = this.hover();
      // The count as it is: no look changes, no one need hear of it.
      this.state = { ...this.state, groupParts: this.groupCount() };
      return;
    }
    this.holders.delete(by);
    if (this.holders.size > 0) return;
    const held = this.heldHover;
    this.heldHover = null;
    if (!held) return;
    const looked = this.state.groupParts;
    this.state = { ...this.state, groupParts: null };
    // Back to the live count: the bars hear of it when it differs from the held one.
    if (looked != null && looked !== this.groupCount()) this.state = { ...this.state, groupParts: looked };
    this.set({ ...held, groupParts: null });
  }

  private groupCount(): number | null {
    const group = this.state.group;
    return group == null ? null : (this.state.marks.partCounts.get(group) ?? 1);
  }

  private setHover(change: Partial<Pick<BarViewState, "gid" | "group">>): void {
    if (this.heldHover) this.heldHover = { ...this.heldHover, ...change };
    else this.set(change);
  }
}
