// A snapshot's slots grouped into rows and its rows by person, made once
// per snapshot and kept beside it.

import type { Slot, TimelineSnapshot } from "../../transport/records";

/** A snapshot's rows by person (lowest sortOrder first), its slots by row and by id. */
export interface SlotGroups {
  rowsByPerson: ReadonlyMap<string, string[]>;
  slotsByRow: ReadonlyMap<string, Slot[]>;
  slotById: ReadonlyMap<string, Slot>;
}

const groupsBySnapshot = new WeakMap<TimelineSnapshot, SlotGroups>();

/**
 * The snapshot's slots grouped into rows, once per snapshot: the load groups
 * them in a task of its own before the screen draws the snapshot, and an index
 * built again for the same snapshot (a branch opened) groups nothing. The
 * lists are never changed once made.
 */
export function groupSlots(snapshot: TimelineSnapshot): SlotGroups {
  const made = groupsBySnapshot.get(snapshot);
  if (made) return made;
  const rowsByPerson = new Map<string, string[]>();
  for (const r of [...snapshot.rows].sort((a, b) => a.sortOrder - b.sortOrder)) {
    const list = rowsByPerson.get(r.assigneeId);
    if (list) list.push(r.id);
    else rowsByPerson.set(r.assigneeId, [r.id]);
  }
  const slotsByRow = new Map<string, Slot[]>();
  const rowOwner = new Map<string, string>();
  const slotById = new Map<string, Slot>();
  for (const [person, ids] of rowsByPerson) for (const id of ids) rowOwner.set(id, person);
  for (const s of snapshot.slots) {
    slotById.set(s.id, s);
    const rows = rowsByPerson.get(s.assigneeId);
    const rowId = rowOwner.get(s.rowId) === s.assigneeId ? s.rowId : rows?.[0] ?? `missing-${s.assigneeId}`;
    const list = slotsByRow.get(rowId);
    if (list) list.push(s);
    else slotsByRow.set(rowId, [s]);
  }
  const groups = { rowsByPerson, slotsByRow, slotById };
  groupsBySnapshot.set(snapshot, groups);
  return groups;
}
