// A timeline answer as what changed since the snapshot the page holds.
//
// A team's snapshot runs to megabytes while a write changes a row or two.
// So the page names the version of the snapshot it holds (the request
// header "x-timeline-since"), and the service may answer with only what
// differs from it: {"ok": changes, "version": V, "since": held version}.
// A whole answer names its version too: {"ok": snapshot, "version": V}.
// Here the whole snapshot is rebuilt from the held one and the changes,
// keeping the held objects of whatever did not change (a row's slots, a
// person, a list), so the store, undo and everything above see exactly
// what a whole answer gives, and what is drawn from unchanged objects can
// stay as it is.
//
// The changes (each list key only when that list differs):
//   since, anchorStart, updatedAt: as in a snapshot;
//   assignees, teams, rows, comments: { ids?: the list's ids in order, sent
//     only when they changed; set: the items new or changed }; every other
//     item is the held one of that id;
//   slots, slotRows: the changed rows' slots. `slotRows.rows`: the row ids
//     whose slots are shown, in order, sent only when they changed;
//     `slotRows.set`: [row id, n][], each changed row and the number of its
//     items, which follow one another in `slots`; a row's items are its
//     slots in order: a slot, or [from, to], the held slots of that row
//     from index `from` up to `to`. Every other row keeps the held slots of
//     that row id. (The changed slots lie in a list under "slots", as in a
//     whole snapshot, for whatever reads a reply's slots on its way.)
//   holes: the whole list.

import type { Assignee, PersonRow, Slot, SlotComment, Team, TimelineSnapshot } from "./records";

interface Keyed {
  id: string;
}

export interface ListChanges<T extends Keyed> {
  ids?: string[];
  set: T[];
}

export interface SnapshotChanges {
  since: string;
  anchorStart: string;
  assignees?: ListChanges<Assignee>;
  teams?: ListChanges<Team>;
  rows?: ListChanges<PersonRow>;
  slots?: (Slot | [number, number])[];
  slotRows?: { rows?: string[]; set: [string, number][] };
  comments?: ListChanges<SlotComment>;
  updatedAt: string;
  holes?: string[];
}

/** The snapshot the page holds, as the service named it. */
export interface HeldSnapshot {
  version: string;
  snapshot: TimelineSnapshot;
}

/** Where the transport keeps the last snapshot the service named. */
export class SnapshotHolder {
  held: HeldSnapshot | null = null;
}

/** Changes that do not fit the held snapshot: the page must read it whole. */
export class ChangesDoNotFit extends Error {}

function applyList<T extends Keyed>(held: T[], changes: ListChanges<T> | undefined): T[] {
  if (!changes) return held;
  const set = new Map(changes.set.map((item) => [item.id, item]));
  if (!changes.ids) return held.map((item) => set.get(item.id) ?? item);
  const before = new Map(held.map((item) => [item.id, item]));
  return changes.ids.map((id) => {
    const item = set.get(id) ?? before.get(id);
    if (!item) throw new ChangesDoNotFit(`no item ${id}`);
    return item;
  });
}

/** The held slots by row: each row's slots lie together, in row order. */
function slotsByRow(slots: Slot[]): { order: string[]; rows: Map<string, Slot[]> } {
  const order: string[] = [];
  const rows = new Map<string, Slot[]>();
  let current: Slot[] | null = null;
  let currentId = "";
  for (const slot of slots) {
    if (current === null || slot.rowId !== currentId) {
      currentId = slot.rowId;
      current = [];
      if (rows.has(currentId)) throw new ChangesDoNotFit(`row ${currentId} lies apart`);
      rows.set(currentId, current);
      order.push(currentId);
    }
    current.push(slot);
  }
  return { order, rows };
}

function applySlots(held: Slot[], items: SnapshotChanges["slots"], changes: SnapshotChanges["slotRows"]): Slot[] {
  if (!changes) return held;
  const before = slotsByRow(held);
  const list = items ?? [];
  const set = new Map<string, (Slot | [number, number])[]>();
  let at = 0;
  for (const [rowId, count] of changes.set) {
    set.set(rowId, list.slice(at, at + count));
    at += count;
  }
  if (at !== list.length) throw new ChangesDoNotFit("slots left over");
  const out: Slot[] = [];
  for (const rowId of changes.rows ?? before.order) {
    const heldRow = before.rows.get(rowId);
    const rowItems = set.get(rowId);
    if (!rowItems) {
      if (!heldRow) throw new ChangesDoNotFit(`no slots of row ${rowId}`);
      for (const slot of heldRow) out.push(slot);
      continue;
    }
    for (const item of rowItems) {
      if (!Array.isArray(item)) {
        out.push(item);
        continue;
      }
      const [from, to] = item;
      if (!heldRow || !(0 <= from && from < to && to <= heldRow.length)) throw new ChangesDoNotFit(`no held slots ${from}-${to} of row ${rowId}`);
      for (let i = from; i < to; i++) out.push(heldRow[i]!);
    }
  }
  return out;
}

/**
 * The whole snapshot from the held one and what changed since; the keys in
 * a whole snapshot's order. Throws ChangesDoNotFit when they do not fit.
 */
export function rebuildSnapshot(held: TimelineSnapshot, changes: SnapshotChanges): TimelineSnapshot {
  return {
    anchorStart: changes.anchorStart,
    assignees: applyList(held.assignees, changes.assignees),
    teams: applyList(held.teams, changes.teams),
    rows: applyList(held.rows, changes.rows),
    slots: applySlots(held.slots, changes.slots, changes.slotRows),
    comments: applyList(held.comments, changes.comments),
    updatedAt: changes.updatedAt,
    holes: changes.holes ?? held.holes,
  };
}
