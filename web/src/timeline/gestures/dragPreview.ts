// What a slot drag would do if dropped now, and how the rows show it.

import type { Slot, TimelineSnapshot } from "../../transport/records";
import { insertSlotAt } from "../layout/insert";
import { isLunchOffline, moveLunchOffline } from "../layout/offline";
import { startOf, withSpan } from "../layout/slotPredicates";
import { transferTask, type Transfer } from "../layout/transfer";
import { personSlots, rowOfSlot, rowSlots } from "../edits/snapshotEdits";
import type { TimelineIndex } from "../view/rowIndex";
import type { Calendar } from "../layout/calendar";

export const COPY_ID = "__copy__";
export const ghostId = (id: string) => `${id}#ghost`;

export interface DragPreview {
  slotId: string;
  copy: boolean;
  targetAssigneeId: string;
  targetRowId: string;
  /** The target row as it would be. */
  placed: Slot[];
  requestedStartMs: number;
  pointerMs: number;
  /** Where the dragged slot lands. */
  startMs: number;
  dyPx: number;
  transfer?: Transfer;
}

export interface DragInput {
  snapshot: TimelineSnapshot;
  slot: Slot;
  /** The person whose row spans the pointer; null when none. */
  targetPersonId: string | null;
  copy: boolean;
  wantedStart: number;
  pointer: number;
  now: number;
  dyPx: number;
  /** The snapshot's index: rows read from it instead of from the team's slot list. */
  rows?: TimelineIndex | null;
  /** The calendar the rows are laid with. */
  calendar: Calendar;
}

/** Where the preview reads rows and people from: the index when there is one, else the snapshot. */
function rowSource(snapshot: TimelineSnapshot, index: TimelineIndex | null | undefined) {
  if (!index) {
    return {
      rowOf: (slot: Slot) => rowOfSlot(snapshot, slot),
      row: (rowId: string) => rowSlots(snapshot, rowId),
      person: (personId: string) => personSlots(snapshot, personId),
      firstRow: (personId: string) => firstRowOf(snapshot, personId),
    };
  }
  const row = (rowId: string) => (index.trainById.get(rowId)?.source ?? []).filter((s) => s.rowId === rowId);
  return {
    rowOf: (slot: Pick<Slot, "rowId" | "assigneeId">) => row(slot.rowId).filter((s) => s.assigneeId === slot.assigneeId),
    row,
    person: (personId: string) => (index.personById.get(personId)?.trains ?? []).flatMap((t) => t.source as Slot[]),
    firstRow: (personId: string) => {
      const first = index.personById.get(personId)?.trains[0]?.id;
      return first && !first.startsWith("missing-") ? first : null;
    },
  };
}

function firstRowOf(snapshot: TimelineSnapshot, personId: string): string | null {
  const rows = snapshot.rows.filter((r) => r.assigneeId === personId).sort((a, b) => a.sortOrder - b.sortOrder);
  return rows[0]?.id ?? null;
}

export function dragPreview(input: DragInput): DragPreview | null {
  const { snapshot, slot: o, copy, wantedStart, pointer, now, calendar: cal } = input;
  const from = rowSource(snapshot, input.rows);
  const lunch = isLunchOffline(o);
  if (lunch && copy) return null;
  const target = lunch ? o.assigneeId : input.targetPersonId;
  if (!target) return null;
  const own = target === o.assigneeId;
  const targetRowId = own ? o.rowId : from.firstRow(target);
  if (!targetRowId) return null;

  if (lunch) {
    const placed = moveLunchOffline(cal, from.rowOf(o), o.id, wantedStart, now);
    const moved = placed.find((s) => s.id === o.id);
    if (!moved) return null;
    return { slotId: o.id, copy: false, targetAssigneeId: o.assigneeId, targetRowId: o.rowId, placed, requestedStartMs: wantedStart, pointerMs: pointer, startMs: startOf(moved), dyPx: 0 };
  }

  const transfer = !own && !copy ? transferTask(from.person(o.assigneeId), o, now) : undefined;
  let dragged: Slot;
  if (copy) dragged = { ...o, id: COPY_ID, assigneeId: target, rowId: targetRowId, status: "pending", locked: false };
  else if (transfer)
    dragged = { ...withSpan(o, wantedStart, transfer.remainingMs), assigneeId: target, rowId: targetRowId, partOf: "", locked: false, missed: 0 };
  else dragged = { ...o, assigneeId: target, rowId: targetRowId };

  const targetRow = from.row(targetRowId).filter((s) => s.assigneeId === target && (copy || s.id !== o.id));
  const placed = insertSlotAt(cal, targetRow, dragged, wantedStart, pointer);
  const landed = placed.find((s) => s.id === dragged.id);
  if (!landed) return null;
  return {
    slotId: o.id,
    copy,
    targetAssigneeId: target,
    targetRowId,
    placed,
    requestedStartMs: wantedStart,
    pointerMs: pointer,
    startMs: startOf(landed),
    dyPx: own ? 0 : input.dyPx,
    transfer,
  };
}

/** Redraw only when this changes. */
export function previewSignature(p: DragPreview): string {
  return `${p.copy}|${p.targetRowId}|${p.dyPx}|${p.placed.map((s) => `${s.id}@${s.startAt}`).join(",")}`;
}

const byStart = (a: Slot, b: Slot) => startOf(a) - startOf(b);

/** Row id -> the slots that row shows while the drag preview stands. */
export function previewRows(snapshot: TimelineSnapshot, o: Slot, p: DragPreview, index?: TimelineIndex | null): Map<string, Slot[]> {
  const out = new Map<string, Slot[]>();
  const target = p.placed.filter((s) => s.id !== COPY_ID && s.id !== o.id);
  if (o.rowId === p.targetRowId) target.push(o);
  if (p.copy) {
    const copy = p.placed.find((s) => s.id === COPY_ID);
    if (copy) target.push({ ...copy, id: ghostId(COPY_ID) });
  }
  if (p.transfer) {
    const landed = p.placed.find((s) => s.id === o.id);
    if (landed) target.push({ ...landed, id: ghostId(o.id) });
  }
  out.set(p.targetRowId, target.sort(byStart));
  if (o.rowId !== p.targetRowId) {
    let own = rowSource(snapshot, index).rowOf(o);
    if (p.copy) own = [...own, { ...o, id: ghostId(o.id) }];
    if (p.transfer) {
      const leaving = new Set(p.transfer.leaving.filter((id) => id !== o.id));
      own = [...own.filter((s) => !leaving.has(s.id)), ...p.transfer.done, ...p.transfer.cancelled];
    }
    out.set(o.rowId, own.sort(byStart));
  }
  return out;
}

/** The timeline's slot list after a move: leaving parts go, placed ones replace or join, records stay. */
export function slotsAfterMove(snapshot: TimelineSnapshot, p: DragPreview): Slot[] {
  const placedIds = new Set(p.placed.map((s) => s.id));
  const leaving = new Set(p.transfer?.leaving ?? []);
  const kept = snapshot.slots.filter((s) => !placedIds.has(s.id) && !(leaving.has(s.id) && !placedIds.has(s.id)));
  return [...kept, ...p.placed, ...(p.transfer?.done ?? []), ...(p.transfer?.cancelled ?? [])];
}
