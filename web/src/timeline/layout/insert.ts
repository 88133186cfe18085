// Where a dragged or copied slot lands at the pointer, and the free gap a new
// slot would fill.

import type { Slot } from "../../transport/records";
import { DEFAULT_INSERT_MS, QUANTUM_MS } from "./constants";
import type { Calendar } from "./calendar";
import { byStartThenOrder } from "./holes";
import { normalizeRow } from "./normalizeRow";
import { effectiveLength, isFixed, isMovable, spanOf, taskIdOf, withSpan } from "./slotPredicates";
import { slotEnd, slotStart } from "../../transport/records";

/**
 * The slot goes before the movable slot under the pointer when the pointer is
 * in its first half, else after it, and after every other task's slot that
 * starts before it. Pinned, it draws the other pieces of its task to itself.
 */
export function insertSlotAt(cal: Calendar, row: readonly Slot[], slot: Slot, requestedStart: number, pointer: number): Slot[] {
  const length = effectiveLength(slot);
  const task = taskIdOf(slot);
  const rest = row.filter((s) => s.id !== slot.id);
  const otherMovable = rest.filter((s) => isMovable(s) && taskIdOf(s) !== task);
  const hit = otherMovable.find((s) => {
    const [a, b] = spanOf(s);
    return a <= pointer && pointer < b;
  });
  let after = false;
  if (hit) {
    const [a, b] = spanOf(hit);
    after = pointer >= a + Math.floor((b - a) / 2);
  }
  let p = hit && after ? Math.max(requestedStart, spanOf(hit)[1]) : requestedStart;

  const before = new Set<string>();
  for (let changed = true; changed; ) {
    changed = false;
    for (const s of otherMovable) {
      if (before.has(s.id)) continue;
      const joins = s === hit ? after : spanOf(s)[0] < p;
      if (!joins) continue;
      before.add(s.id);
      changed = true;
    }
    for (const s of otherMovable) if (before.has(s.id)) p = Math.max(p, spanOf(s)[1]);
  }

  const head = rest.filter((s) => isFixed(s) || before.has(s.id)).sort(byStartThenOrder);
  const tail = rest.filter((s) => isMovable(s) && !before.has(s.id)).sort(byStartThenOrder);
  return normalizeRow(cal, [...head, withSpan(slot, p, length), ...tail], [slot.id]);
}

export interface FreeGap {
  startMs: number;
  durationMs: number;
}

export function freeGapAt(
  row: readonly Slot[],
  at: number,
  longest: number = DEFAULT_INSERT_MS,
  step: number = QUANTUM_MS,
): FreeGap | null {
  let prevEnd = -Infinity;
  let nextStart = Infinity;
  for (const s of row) {
    const a = slotStart(s);
    const b = slotEnd(s);
    if (a <= at && at < b) return null;
    if (b <= at && b > prevEnd) prevEnd = b;
    if (a > at && a < nextStart) nextStart = a;
  }
  let start = Math.max(Math.floor(at / step) * step, prevEnd);
  if (nextStart - start < step) start = Math.max(prevEnd, nextStart - step);
  const length = Math.min(longest, nextStart - start);
  return length > 0 && Number.isFinite(length) ? { startMs: start, durationMs: length } : null;
}
