// Which of a sub-row's slots get bars, and the marks read once per row
// content that its bars are handed.

import type { Slot } from "../../../transport/records";
import { msToPx } from "../../layout/slotPredicates";
import { slotsInWindow, type TrainIndex } from "../../view/rowIndex";
import type { PxSpan } from "../barPlaces";
import { hiddenOfflineLabels } from "../offlineLabels";
import { rowMarks, type SlotMarks } from "../rowMarks";

/** A span of instants. */
export interface Reach {
  from: number;
  to: number;
}

/**
 * The slots a sub-row mounts bars for: those meeting the drawn window (and
 * the `always` ones, the selected slot), and while only the bars in
 * `reach` are laid, those of them in reach or already `mounted`: taken away
 * now, a mounted bar would only be mounted again once the reach grows.
 */
export function slotsToMount(
  train: TrainIndex,
  win: Reach,
  always: ReadonlySet<string>,
  reach: Reach | null,
  mounted: ReadonlySet<string>,
): Slot[] {
  const all = slotsInWindow(train, win.from, win.to, always);
  if (reach == null) return all;
  const inReach = new Set(slotsInWindow(train, reach.from, reach.to, always).map((s) => s.id));
  return all.filter((s) => inReach.has(s.id) || mounted.has(s.id));
}

/** A reach in the pixels of a layer whose left edge is `base`. */
export const reachInPx = (reach: Reach | null, base: number, pxPerDay: number): PxSpan | null =>
  reach == null ? null : { from: msToPx(reach.from - base, pxPerDay), to: msToPx(reach.to - base, pxPerDay) };

/**
 * The marks of each slot of a row, read once per row content and handed out
 * as the same objects on every render, so that a zoom or pan does not redo
 * them and the memoised bars see unchanged properties. A drag's view of a row
 * keeps the fixed slots the marks are read from: it shares the row's marks.
 */
const marksByTrain = new WeakMap<TrainIndex, (slot: Slot) => SlotMarks>();
export function marksOf(train: TrainIndex): (slot: Slot) => SlotMarks {
  const owner = train.marksFrom ?? train;
  let marks = marksByTrain.get(owner);
  if (!marks) marksByTrain.set(owner, (marks = rowMarks(owner.slots)));
  return marks;
}

/** The Offline bars of a row that leave their label to the bar they join, once per row content. */
const hiddenLabelsByTrain = new WeakMap<TrainIndex, ReadonlySet<string>>();
export function hiddenLabelsOf(train: TrainIndex): ReadonlySet<string> {
  let hidden = hiddenLabelsByTrain.get(train);
  if (!hidden) hiddenLabelsByTrain.set(train, (hidden = hiddenOfflineLabels(train.slots)));
  return hidden;
}
