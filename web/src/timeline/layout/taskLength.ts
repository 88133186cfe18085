// The working time a task can grow along, and a task laid again at a new
// total length.

import type { Slot } from "../../transport/records";
import { firstDayOffStart, isDayOffAt, nextDayStart, type Calendar } from "./calendar";
import { DAY_MS, QUANTUM_MS } from "./constants";
import { normalizeRow, startedInsideOffline } from "./normalizeRow";
import { isMovable, isObstacle, isOffline, spanOf, startOf, taskIdOf, withSpan } from "./slotPredicates";
import type { Span } from "./span";
import { byStartThenOrder } from "./holes";

export const TASK_HORIZON_MS = 400 * DAY_MS;
const SEGMENT_STEPS = 2_000;

export interface TaskSegments {
  parts: Slot[];
  segments: Span[];
}

const partsOf = (row: readonly Slot[], task: string) =>
  row.filter((s) => taskIdOf(s) === task).sort((a, b) => startOf(a) - startOf(b));

export function taskSegments(cal: Calendar, row: readonly Slot[], task: string, horizon: number = TASK_HORIZON_MS): TaskSegments {
  const parts = partsOf(row, task);
  if (parts.length === 0) return { parts: [], segments: [] };
  const s0 = startOf(parts[0]!);
  const person = parts[0]!.assigneeId;
  const ignoreDaysOff = isDayOffAt(cal, person, s0);
  const offlineFree = parts.some((s) => s.status === "done") || startedInsideOffline(row).has(parts[0]!.id);

  const blockers: Span[] = [];
  const busy: Span[] = [];
  for (const s of row) {
    if (taskIdOf(s) === task) continue;
    if (isObstacle(s)) {
      if (!(offlineFree && isOffline(s))) blockers.push(spanOf(s));
    } else if (!isMovable(s)) busy.push(spanOf(s));
  }

  const segments: Span[] = [];
  const limit = s0 + horizon;
  let p = s0;
  for (let step = 0; step < SEGMENT_STEPS && p < limit; step++) {
    if (!ignoreDaysOff && isDayOffAt(cal, person, p)) {
      p = nextDayStart(cal, person, p);
      continue;
    }
    const holder = blockers.find(([a, b]) => a <= p && p < b);
    if (holder) {
      p = holder[1];
      continue;
    }
    if (busy.some(([a, b]) => a <= p && p < b)) break;
    let end = limit;
    for (const [a] of blockers) if (a > p && a < end) end = a;
    let busyStart: number | null = null;
    for (const [a] of busy) if (a >= p && a < end) busyStart = Math.min(busyStart ?? a, a);
    if (busyStart != null) end = busyStart;
    if (!ignoreDaysOff) {
      const off = firstDayOffStart(cal, person, p, end);
      if (off != null) end = off;
    }
    if (end > p) segments.push([p, end]);
    if (busyStart != null && end === busyStart) break;
    p = end;
  }
  return { parts, segments };
}

export interface SegmentPosition {
  pos: number;
  /** Index of the segment after which t lies in a gap; null inside or outside. */
  gap: number | null;
}

export function segmentPosition(segments: readonly Span[], t: number): SegmentPosition {
  let sum = 0;
  for (let k = 0; k < segments.length; k++) {
    const [a, b] = segments[k]!;
    if (t < a) return { pos: sum, gap: k > 0 ? k - 1 : null };
    if (t <= b) return { pos: sum + (t - a), gap: null };
    sum += b - a;
  }
  return { pos: sum, gap: null };
}

export function setTaskTotal(cal: Calendar, row: readonly Slot[], task: string, total: number): Slot[] {
  const parts = partsOf(row, task);
  if (parts.length === 0) return [...row];
  const first = parts[0]!;
  const base = parts.find((s) => s.id === task) ?? first;
  const merged: Slot = {
    ...withSpan(base, startOf(first), Math.max(QUANTUM_MS, total)),
    partOf: base.id === task ? "" : task,
    sortOrder: first.sortOrder,
  };
  const list = [...row.filter((s) => taskIdOf(s) !== task), merged].sort(byStartThenOrder);
  return normalizeRow(cal, list, [merged.id]);
}
