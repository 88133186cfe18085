// Slots grouped into each person's rows and sorted by start, so that the
// screen can find the slots of a time window without scanning them all.

import type { Assignee, Slot, TimelineSnapshot } from "../../transport/records";
import { effectiveLength } from "../layout/slotPredicates";

export const ROW_HEIGHT = 80;

export interface TrainIndex {
  id: string;
  slots: Slot[];
  starts: Float64Array;
  /** The longest span in the row: how far back a slot can start and still reach a window. */
  maxLength: number;
}

export interface PersonBlock {
  assignee: Assignee;
  trains: TrainIndex[];
  top: number;
  height: number;
}

export interface TimelineIndex {
  people: PersonBlock[];
  totalHeight: number;
}

function trainOf(id: string, slots: Slot[]): TrainIndex {
  const withStart = slots.map((s) => ({ s, t: Date.parse(s.startAt) }));
  withStart.sort((a, b) => a.t - b.t || a.s.sortOrder - b.s.sortOrder);
  let maxLength = 0;
  for (const { s } of withStart) maxLength = Math.max(maxLength, effectiveLength(s), s.durationMs || 0);
  return { id, slots: withStart.map((x) => x.s), starts: Float64Array.from(withStart.map((x) => x.t)), maxLength };
}

/**
 * Every row of every person, lowest sortOrder first. A person without rows
 * gets an empty row "missing-<id>"; a slot whose row is not among its
 * person's rows is drawn on the person's first row, so that none is lost.
 */
export function buildTimelineIndex(snapshot: TimelineSnapshot): TimelineIndex {
  const rowsByPerson = new Map<string, string[]>();
  for (const r of [...snapshot.rows].sort((a, b) => a.sortOrder - b.sortOrder)) {
    const list = rowsByPerson.get(r.assigneeId);
    if (list) list.push(r.id);
    else rowsByPerson.set(r.assigneeId, [r.id]);
  }
  const slotsByRow = new Map<string, Slot[]>();
  const rowOwner = new Map<string, string>();
  for (const [person, ids] of rowsByPerson) for (const id of ids) rowOwner.set(id, person);
  for (const s of snapshot.slots) {
    const rows = rowsByPerson.get(s.assigneeId);
    const rowId = rowOwner.get(s.rowId) === s.assigneeId ? s.rowId : rows?.[0] ?? `missing-${s.assigneeId}`;
    const list = slotsByRow.get(rowId);
    if (list) list.push(s);
    else slotsByRow.set(rowId, [s]);
  }
  let top = 0;
  const people: PersonBlock[] = snapshot.assignees.map((assignee) => {
    const ids = rowsByPerson.get(assignee.id) ?? [`missing-${assignee.id}`];
    const trains = ids.map((id) => trainOf(id, slotsByRow.get(id) ?? []));
    const block = { assignee, trains, top, height: trains.length * ROW_HEIGHT };
    top += block.height;
    return block;
  });
  return { people, totalHeight: top };
}

function firstAtOrAfter(starts: Float64Array, t: number): number {
  let lo = 0;
  let hi = starts.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (starts[mid]! < t) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** The slots of a row that end at or after `from` and start at or before `to`, plus the always-drawn ones. */
export function slotsInWindow(train: TrainIndex, from: number, to: number, always: ReadonlySet<string> = new Set()): Slot[] {
  const out: Slot[] = [];
  const first = firstAtOrAfter(train.starts, from - train.maxLength);
  for (let i = first; i < train.slots.length && train.starts[i]! <= to; i++) {
    const s = train.slots[i]!;
    const end = train.starts[i]! + Math.max(s.durationMs || 0, 0);
    if (end >= from) out.push(s);
  }
  if (always.size > 0) {
    for (const s of train.slots) if (always.has(s.id) && !out.includes(s)) out.push(s);
  }
  return out;
}

/** The people whose blocks meet the vertical range [top, bottom). */
export function peopleInRange(index: TimelineIndex, top: number, bottom: number): PersonBlock[] {
  const people = index.people;
  let lo = 0;
  let hi = people.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    const p = people[mid]!;
    if (p.top + p.height <= top) lo = mid + 1;
    else hi = mid;
  }
  const out: PersonBlock[] = [];
  for (let i = lo; i < people.length && people[i]!.top < bottom; i++) out.push(people[i]!);
  return out;
}
