// A drag over its own row lays out only the stretch its drop changes.
//
// A row the page has laid out already (laying it again moves nothing) has no
// pull: a slot moves only when something pushes it. Inserting the dragged
// slot then changes the slots from the drop point to where the push stops,
// and the rest of the row keeps its places. So the row is laid once when the
// drag starts, to see that it is settled, and each pointer move lays out
// only a stretch around the drop point with the same layout pass as a whole
// row, widened until the stretch ends before the next slot outside it. Where
// that reasoning does not hold (open holes, a row that would change when laid
// again, a piece whose removal lets another task's pieces join), the caller
// lays the whole row as before.

import type { Slot } from "../../transport/records";
import type { Calendar } from "../layout/calendar";
import { byStartThenOrder } from "../layout/holes";
import { insertSlotAt } from "../layout/insert";
import { normalizeRow } from "../layout/normalizeRow";
import { effectiveLength, isMovable, startOf, taskIdOf } from "../layout/slotPredicates";
import type { TrainIndex } from "../view/rowIndex";
import { slotEnd } from "../../transport/records";

/** The dragged slot's row as the stretches are cut from it. */
export interface StretchRow {
  /** The row without the dragged slot and its task's other pieces, by start then order. */
  slots: readonly Slot[];
  starts: Float64Array;
  ends: Float64Array;
  /** The latest end among slots[0..i): a stretch may start at i only when it is at most starts[i]. */
  endBefore: Float64Array;
  /** The first and last index of each task's movable pieces in `slots`. */
  firstOfTask: ReadonlyMap<string, number>;
  lastOfTask: ReadonlyMap<string, number>;
  /** The dragged task's other movable pieces: the drop draws them into the dragged slot wherever it lands. */
  siblings: readonly Slot[];
}

/** The stretch slots[from..to) replaced by `placed`; the siblings leave the row. */
export interface StretchInsert {
  from: number;
  to: number;
  placed: Slot[];
}

const spanKey = (s: Slot) => `${s.id}|${startOf(s)}|${effectiveLength(s)}|${s.partOf ?? ""}`;

function laysAsItIs(cal: Calendar, part: readonly Slot[]): boolean {
  const laid = normalizeRow(cal, part);
  if (laid.length !== part.length) return false;
  const keys = new Set(part.map(spanKey));
  return laid.every((s) => keys.has(spanKey(s)));
}

/**
 * Whether laying out the row (sorted by start, then order) moves nothing.
 * Checked part by part: between two parts no slot reaches across and no
 * task's pieces lie on both sides, so each part lays out on its own as
 * within the row, and the row is settled when every part is. A part costs
 * as much as its own slots; the row as a whole would cost its square.
 */
export function isSettled(cal: Calendar, sorted: readonly Slot[]): boolean {
  const n = sorted.length;
  const lastOfTask = new Map<string, number>();
  sorted.forEach((s, i) => isMovable(s) && lastOfTask.set(taskIdOf(s), i));
  let from = 0;
  let reach = -Infinity;
  let mustReach = 0;
  for (let i = 0; i < n; i++) {
    const s = sorted[i]!;
    const start = startOf(s);
    if (i > from && i >= mustReach && reach <= start) {
      if (!laysAsItIs(cal, sorted.slice(from, i))) return false;
      from = i;
    }
    reach = Math.max(reach, start + effectiveLength(s));
    if (isMovable(s)) mustReach = Math.max(mustReach, lastOfTask.get(taskIdOf(s))! + 1);
  }
  return from >= n || laysAsItIs(cal, sorted.slice(from));
}

/**
 * The stretch form of the row the dragged slot moves in, or null when a
 * stretch would not lay out as the whole row does.
 */
export function stretchRow(cal: Calendar, row: readonly Slot[], dragged: Slot): StretchRow | null {
  if (!isMovable(dragged)) return null;
  const open = new Set(cal.openHoles);
  if (open.size > 0 && (open.has(dragged.id) || row.some((s) => open.has(s.id)))) return null;
  const rest = row.filter((s) => s.id !== dragged.id).sort(byStartThenOrder);
  if (!isSettled(cal, rest)) return null;

  const task = taskIdOf(dragged);
  const isSibling = (s: Slot) => isMovable(s) && taskIdOf(s) === task;
  // A sibling leaving must not be all that kept another task's pieces apart.
  const others = rest.filter((s) => isMovable(s) && taskIdOf(s) !== task);
  const otherStarts = others.map(startOf);
  for (const s of rest) {
    if (!isSibling(s)) continue;
    const t = startOf(s);
    let i = 0;
    while (i < others.length && otherStarts[i]! < t) i++;
    const before = others[i - 1];
    const after = others[i];
    if (before && after && taskIdOf(before) === taskIdOf(after)) return null;
  }

  const slots = rest.filter((s) => !isSibling(s));
  const n = slots.length;
  const starts = new Float64Array(n);
  const ends = new Float64Array(n);
  const endBefore = new Float64Array(n + 1);
  const firstOfTask = new Map<string, number>();
  const lastOfTask = new Map<string, number>();
  endBefore[0] = -Infinity;
  for (let i = 0; i < n; i++) {
    const s = slots[i]!;
    starts[i] = startOf(s);
    ends[i] = starts[i]! + effectiveLength(s);
    endBefore[i + 1] = Math.max(endBefore[i]!, ends[i]!);
    if (isMovable(s)) {
      const t = taskIdOf(s);
      if (!firstOfTask.has(t)) firstOfTask.set(t, i);
      lastOfTask.set(t, i);
    }
  }
  return { slots, starts, ends, endBefore, firstOfTask, lastOfTask, siblings: rest.filter(isSibling) };
}

/** Whether a stretch may begin (or end) at index i: no slot before i reaches past its start. */
const cutAt = (row: StretchRow, i: number) => i <= 0 || i >= row.slots.length || row.endBefore[i]! <= row.starts[i]!;

/** The number of slots with a start at or before t. */
function countUpTo(starts: Float64Array, t: number): number {
  let lo = 0;
  let hi = starts.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (starts[mid]! <= t) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

const FIRST_STRETCH = 12;

/**
 * The dragged slot inserted as the whole row's layout would place it
 * (`insertSlotAt`), laid out over a stretch only: the stretch grows until
 * what it places ends before the first slot after it.
 */
export function insertInStretch(cal: Calendar, row: StretchRow, slot: Slot, requestedStart: number, pointer: number): StretchInsert {
  const n = row.slots.length;
  let from = Math.max(0, countUpTo(row.starts, Math.min(requestedStart, pointer)) - 1);
  let to = Math.min(n, from + FIRST_STRETCH);
  for (;;) {
    // Widen to cut points that no slot spans and no task's pieces straddle.
    for (let changed = true; changed; ) {
      changed = false;
      while (!cutAt(row, from)) from--;
      while (!cutAt(row, to)) to++;
      for (let i = from; i < to; i++) {
        const s = row.slots[i]!;
        if (!isMovable(s)) continue;
        const t = taskIdOf(s);
        const first = row.firstOfTask.get(t)!;
        const last = row.lastOfTask.get(t)!;
        if (first < from) (from = first), (changed = true);
        if (last >= to) (to = last + 1), (changed = true);
      }
    }
    const stretch = [...row.slots.slice(from, to), ...row.siblings];
    const placed = insertSlotAt(cal, stretch, slot, requestedStart, pointer);
    const limit = to < n ? row.starts[to]! : Infinity;
    let reach = -Infinity;
    for (const s of placed) reach = Math.max(reach, startOf(s) + effectiveLength(s));
    if (to >= n || reach <= limit) return { from, to, placed };
    // The push goes on at least as far as it reached here.
    to = Math.min(n, Math.max(countUpTo(row.starts, reach), to) + FIRST_STRETCH);
  }
}

const sameSpan = (a: Slot, b: Slot) =>
  a.durationMs === b.durationMs && (a.partOf ?? "") === (b.partOf ?? "") && startOf(a) === startOf(b) && slotEnd(a) === slotEnd(b);

/**
 * The row's train as the drag shows it: the stretch's new slots (those that
 * kept their place as the snapshot's own objects, so their bars are not drawn
 * again), every other slot as it was, the siblings gone and the dragged slot
 * `shown` where it was (it is drawn at the pointer). Also what left and joined
 * the row, for the task marks.
 */
export function stretchTrain(
  base: TrainIndex,
  row: StretchRow,
  ins: StretchInsert,
  shown: Slot,
): { train: TrainIndex; removed: Slot[]; added: Slot[] } {
  const replaced = row.slots.slice(ins.from, ins.to);
  const byId = new Map(replaced.map((s) => [s.id, s]));
  const middle: Slot[] = [];
  const added: Slot[] = [];
  const kept = new Set<Slot>();
  for (const s of ins.placed) {
    if (s.id === shown.id) continue;
    const old = byId.get(s.id);
    if (old && sameSpan(old, s)) {
      middle.push(old);
      kept.add(old);
    } else {
      middle.push(s);
      added.push(s);
    }
  }
  const removed = [...replaced.filter((s) => !kept.has(s)), ...row.siblings];
  const n = row.slots.length;
  const count = ins.from + middle.length + (n - ins.to);
  const starts = new Float64Array(count + 1);
  starts.set(row.starts.subarray(0, ins.from), 0);
  middle.forEach((s, i) => (starts[ins.from + i] = startOf(s)));
  starts.set(row.starts.subarray(ins.to), ins.from + middle.length);
  const listed = row.slots.slice(0, ins.from).concat(middle, row.slots.slice(ins.to));
  // The dragged slot goes where sorting by start, then order, puts it.
  const at = startOf(shown);
  let lo = 0;
  let hi = count;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    const t = starts[mid]!;
    if (t < at || (t === at && listed[mid]!.sortOrder <= shown.sortOrder)) lo = mid + 1;
    else hi = mid;
  }
  listed.splice(lo, 0, shown);
  starts.copyWithin(lo + 1, lo, count);
  starts[lo] = at;
  const slots = listed;
  let maxLength = base.maxLength;
  for (const s of middle) maxLength = Math.max(maxLength, effectiveLength(s), s.durationMs || 0);
  return { train: { id: base.id, slots, starts: Float64Array.from(starts), maxLength, source: slots, marksFrom: base }, removed, added };
}
