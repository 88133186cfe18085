// Applying one history entry: each kind puts its records back with the
// commands that answer snapshots, and returns the entry that undoes that.

import type { Slot } from "../../transport/records";
import { failureText, type EditPorts } from "./ports";
import {
  copySlots,
  patchSlot,
  personRowIds,
  personSlots,
  replacePeopleSlots,
  replaceRows,
  rowIdsOf,
  rowOfSlot,
  slotById,
} from "./snapshotEdits";
import { PATCHED_KEYS, type PatchedFields, type UndoEntry } from "./undoHistory";

const unique = (ids: readonly string[]) => [...new Set(ids)];

export async function applyEntry(entry: UndoEntry, ports: EditPorts): Promise<UndoEntry | null> {
  const { api } = ports;
  const snap = ports.current();
  switch (entry.kind) {
    case "locked": {
      const slot = slotById(snap, entry.slotId);
      if (!slot) return null;
      const inverse: UndoEntry = { kind: "locked", slotId: slot.id, locked: slot.locked };
      ports.preview((s) => patchSlot(s, slot.id, { locked: entry.locked }));
      await ports.commit(() => api.updateSlot(slot.id, { locked: entry.locked }));
      return inverse;
    }
    case "patched": {
      const slot = slotById(snap, entry.slotId);
      if (!slot || !snap) return null;
      const before: PatchedFields = {};
      for (const key of PATCHED_KEYS) {
        if (entry.before[key] !== undefined && entry.before[key] !== slot[key]) Object.assign(before, { [key]: slot[key] });
      }
      const inverse: UndoEntry = { kind: "patched", slotId: slot.id, before };
      if (entry.row) inverse.row = copySlots(rowOfSlot(snap, slot));
      ports.preview((s) => patchSlot(s, slot.id, entry.before as Partial<Slot>));
      if (!entry.row) {
        await ports.commit(() => api.updateSlot(slot.id, entry.before));
      } else {
        // The row goes back first, then the fields. The other way round the
        // field change leaves the row half-way (a pending slot behind now,
        // once a start is undone), which any read meanwhile lays out anew:
        // the row's version then moves on under the restore, which is
        // refused, and the step is lost.
        const row = entry.row;
        await ports.commit(() => api.restoreRows(unique([slot.rowId, ...rowIdsOf(row)]), row));
        const { durationMs: _length, ...rest } = entry.before;
        if (Object.keys(rest).length > 0) await ports.commit(() => api.updateSlot(slot.id, rest));
      }
      return inverse;
    }
    case "train": {
      if (entry.slots.length === 0 || !snap) return null;
      const rows = rowIdsOf(entry.slots);
      const current = copySlots(snap.slots.filter((s) => rows.includes(s.rowId)));
      ports.preview((s) => replaceRows(s, rows, copySlots(entry.slots)));
      await ports.commit(() => api.restoreRows(rows, entry.slots));
      return current.length > 0 ? { kind: "train", slots: current } : null;
    }
    case "moved": {
      const slot = slotById(snap, entry.slotId);
      if (!slot || !snap) return null;
      const people = unique([slot.assigneeId, entry.assigneeId]);
      const currentPerson = snap.assignees.find((a) => a.id === slot.assigneeId);
      const inverse: UndoEntry = {
        kind: "moved",
        slotId: slot.id,
        assigneeId: slot.assigneeId,
        startAt: slot.startAt,
        slots: copySlots(people.flatMap((p) => personSlots(snap, p))),
      };
      if (entry.asana && currentPerson && currentPerson.asanaGid !== "") {
        inverse.asana = { taskGid: entry.asana.taskGid, assigneeGid: currentPerson.asanaGid };
      }
      if (entry.asana) {
        try {
          await api.asanaReassign(entry.asana.taskGid, entry.asana.assigneeGid);
        } catch (reason) {
          ports.fail(failureText(reason, "Asana refused"));
          throw reason;
        }
      }
      const rows = unique(people.flatMap((p) => personRowIds(snap, p)));
      ports.preview((s) => replacePeopleSlots(s, people, copySlots(entry.slots)));
      await ports.commit(() => api.restoreRows(rows, entry.slots));
      return inverse;
    }
    case "deleted":
      await ports.commit(() => api.restoreDeletedSlots(entry.slots, entry.comments));
      return { kind: "restored", slots: entry.slots, comments: entry.comments };
    case "restored":
      for (const s of entry.slots) {
        if (!slotById(ports.current(), s.id)) continue;
        await ports.commit(() => api.deleteSlot(s.id));
      }
      return { kind: "deleted", slots: entry.slots, comments: entry.comments };
    case "duplicated": {
      if (!snap) return null;
      const person = entry.copy.assigneeId;
      const rows = personRowIds(snap, person);
      if (entry.undo) {
        ports.closeDetails(entry.copy.id);
        await ports.commit(() => api.restoreRows(rows, entry.before));
      } else {
        await ports.commit(() => api.restoreRows(rows, entry.after));
      }
      return { ...entry, undo: !entry.undo };
    }
  }
}
