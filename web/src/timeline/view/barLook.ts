// How the shared view state dims or lights a bar: the hovered task or Asana
// task, the search, the open and spotlit task, the late tasks. Folded into
// one small number, so that a bar re-renders only when its own look changes,
// not whenever the pointer moves to another bar of the team.
//
// The dimming a hovered split task casts on every other bar is not among a
// bar's bits: a mark on each row's bars layer and the style sheet do it (see
// `layerDim`), so a hover redraws only the bars of the tasks it enters and
// leaves.

import type { Slot } from "../../transport/records";
import { isLate } from "../../theme/statusStyle";
import { isActiveStatus, taskIdOf } from "../layout/slotPredicates";
import type { TaskMarks } from "./taskMarks";

export interface BarViewState {
  /** The Asana task under the pointer. */
  gid: string | null;
  /** The task under the pointer. */
  group: string | null;
  /**
   * While the hover is held (a drag), the part count the hovered task had
   * when the hold began: a preview that splits or joins its pieces neither
   * lights nor dims the team's bars.
   */
  groupParts: number | null;
  marks: TaskMarks;
  /** The tasks the search finds; null without a search. */
  searchGroups: ReadonlySet<string> | null;
  /** The bar whose right handle a task-length resize shows. */
  resizeEdgeId: string | null;
  openGroup: string | null;
  spotlightGroup: string | null;
}

export const BAR_DIMMED = 1;
export const BAR_HOVER_LOOK = 2;
export const BAR_OPEN = 4;
export const BAR_LATE = 8;
export const BAR_RESIZE_EDGE = 16;
/** Of the hovered task: spared by the container's dimming of the other tasks. */
export const BAR_HOVERED_TASK = 32;

/** The hovered task's part count, as held during a drag or as the marks count it now. */
function groupParts(state: BarViewState): number {
  return state.group == null ? 1 : (state.groupParts ?? state.marks.partCounts.get(state.group) ?? 1);
}

/** A split task is hovered: every bar of another task (but ghosts) is shown dimmed. */
export function hoverDimsOthers(state: BarViewState): boolean {
  return state.group != null && groupParts(state) >= 2;
}

/**
 * How a row's bars layer shows the hover's dimming: "layer" when it holds
 * none of the hovered task's bars and no ghost (it fades as one, a single
 * fade for all its bars), "bars" when it holds some (each other bar fades by
 * itself), null when nothing is dimmed. `tasks` are the tasks of the bars it
 * has mounted.
 */
export function layerDim(state: BarViewState, tasks: ReadonlySet<string>, hasGhost: boolean): "layer" | "bars" | null {
  if (!hoverDimsOthers(state)) return null;
  return hasGhost || tasks.has(state.group!) ? "bars" : "layer";
}

/** Whether the bar shows dimmed: by its own bits, or by the layer's dimming of a hover. */
export function shownDimmed(state: BarViewState, bits: number, ghost: boolean): boolean {
  return (bits & BAR_DIMMED) !== 0 || (!ghost && hoverDimsOthers(state) && (bits & BAR_HOVERED_TASK) === 0);
}

/** The look bits of a bar that is not itself hovered. */
export function barLook(state: BarViewState, slot: Slot, ghost: boolean): number {
  const task = taskIdOf(slot);
  const parts = task === state.group ? groupParts(state) : (state.marks.partCounts.get(task) ?? 1);
  let bits = 0;
  if (
    !ghost &&
    ((state.searchGroups != null && !state.searchGroups.has(task)) || (state.spotlightGroup != null && state.spotlightGroup !== task))
  ) {
    bits |= BAR_DIMMED;
  }
  if (task === state.group) bits |= BAR_HOVERED_TASK;
  if ((slot.asanaGid !== "" && state.gid === slot.asanaGid) || (parts >= 2 && state.group === task) || state.spotlightGroup === task) {
    bits |= BAR_HOVER_LOOK;
  }
  if (!ghost && state.openGroup === task) bits |= BAR_OPEN;
  if (isActiveStatus(slot.status) && (isLate(slot) || state.marks.lateGroups.has(task))) bits |= BAR_LATE;
  if (state.resizeEdgeId === slot.id) bits |= BAR_RESIZE_EDGE;
  return bits;
}
