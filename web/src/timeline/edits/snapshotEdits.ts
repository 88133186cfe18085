// Pure reads and changes of a snapshot's slots by row and person, shared by
// the optimistic previews and the undo entries.

import type { Slot, TimelineSnapshot } from "../../transport/records";

export const copySlots = (slots: readonly Slot[]): Slot[] => slots.map((s) => ({ ...s }));

export function slotById(snapshot: TimelineSnapshot | null, id: string): Slot | undefined {
  return snapshot?.slots.find((s) => s.id === id);
}

/** The slots of the row that holds the slot, in snapshot order. */
export function rowOfSlot(snapshot: TimelineSnapshot, slot: Pick<Slot, "rowId" | "assigneeId">): Slot[] {
  return snapshot.slots.filter((s) => s.rowId === slot.rowId && s.assigneeId === slot.assigneeId);
}

export function rowSlots(snapshot: TimelineSnapshot, rowId: string): Slot[] {
  return snapshot.slots.filter((s) => s.rowId === rowId);
}

export const rowIdsOf = (slots: readonly Slot[]): string[] => [...new Set(slots.map((s) => s.rowId))];

export function personRowIds(snapshot: TimelineSnapshot, personId: string): string[] {
  return snapshot.rows.filter((r) => r.assigneeId === personId).map((r) => r.id);
}

export function personSlots(snapshot: TimelineSnapshot, personId: string): Slot[] {
  return snapshot.slots.filter((s) => s.assigneeId === personId);
}

/** The snapshot with every slot of the named rows replaced by `slots`. */
export function replaceRows(snapshot: TimelineSnapshot, rowIds: readonly string[], slots: readonly Slot[]): TimelineSnapshot {
  const rows = new Set(rowIds);
  return { ...snapshot, slots: [...snapshot.slots.filter((s) => !rows.has(s.rowId)), ...slots] };
}

/** The snapshot with every slot of the named people replaced by `slots`. */
export function replacePeopleSlots(snapshot: TimelineSnapshot, people: readonly string[], slots: readonly Slot[]): TimelineSnapshot {
  const who = new Set(people);
  return { ...snapshot, slots: [...snapshot.slots.filter((s) => !who.has(s.assigneeId)), ...slots] };
}

export function patchSlot(snapshot: TimelineSnapshot, id: string, change: Partial<Slot>): TimelineSnapshot {
  return { ...snapshot, slots: snapshot.slots.map((s) => (s.id === id ? { ...s, ...change } : s)) };
}

/** The slot ids of `after` that `before` did not hold. */
export function newSlotIds(before: TimelineSnapshot | null, after: TimelineSnapshot): string[] {
  const old = new Set((before?.slots ?? []).map((s) => s.id));
  return after.slots.filter((s) => !old.has(s.id)).map((s) => s.id);
}

/** The snapshot as a gesture preview shows it: the named rows hold the preview's slots. */
export function withRowOverrides(snapshot: TimelineSnapshot | null, rows: ReadonlyMap<string, Slot[]> | null): TimelineSnapshot | null {
  if (!snapshot || !rows) return snapshot;
  return { ...snapshot, slots: [...snapshot.slots.filter((s) => !rows.has(s.rowId)), ...[...rows.values()].flat()] };
}
