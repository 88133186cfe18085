// Edits as named actions. An action may change the local copy at once
// (`optimistic`), then runs its commands in `perform`, which resolves with the
// history entries to keep: taken from the state before the edit, pushed only
// after success, and none for edits that undo does not cover.

import type { Slot, SlotComment, UpdateSlotPatch } from "../../transport/records";
import type { TimelineSnapshot } from "../../transport/records";
import type { MovePlace } from "../../transport/commandApi";
import { doneLength, startOf, taskIdOf } from "../layout/slotPredicates";
import { failureText, type EditPorts } from "./ports";
import { copySlots, newSlotIds, patchSlot, personRowIds, personSlots, rowOfSlot, slotById } from "./snapshotEdits";
import { PATCHED_KEYS, type PatchedFields, type UndoEntry } from "./undoHistory";
import { zoned, zonedText } from "../../transport/times";

export interface EditAction {
  readonly name: string;
  /** Queued actions start after the writes before them; the others are sent at once. */
  readonly queued: boolean;
  optimistic?(snapshot: TimelineSnapshot): TimelineSnapshot;
  perform(ports: EditPorts): Promise<UndoEntry[]>;
}

const SLOT_FIELDS = ["status", "title", "description", "deadlineAt", "locked", "durationMs"] as const;

/** A field edit from the details popover, the Asana pane or a bar's lock toggle. */
export function slotEdit(slotId: string, patch: UpdateSlotPatch): EditAction {
  return {
    name: "slot-edit",
    queued: false,
    async perform(ports) {
      const snap = ports.current();
      const slot = slotById(snap, slotId);
      const sent: UpdateSlotPatch = { ...patch };
      const shown: Partial<Slot> = {};
      for (const key of SLOT_FIELDS) if (patch[key] !== undefined) Object.assign(shown, { [key]: patch[key] });
      let row: Slot[] | undefined;
      if (slot && snap) {
        const now = ports.now();
        if (patch.status === "started" && slot.status !== "started") {
          sent.startedAtMs = now;
          row = copySlots(rowOfSlot(snap, slot));
        }
        if (patch.status === "done" && slot.status !== "done") {
          sent.doneAtMs = now;
          row = copySlots(rowOfSlot(snap, slot));
          if (!slot.locked) {
            // Only the local copy is cut to the time worked; the back end decides.
            const start = startOf(slot);
            const length = doneLength(start, slot.durationMs, now);
            shown.durationMs = length;
            shown.endAt = zonedText(zoned(start + length));
          }
        }
        ports.preview((s) => patchSlot(s, slotId, shown));
      }
      await ports.commit(() => ports.api.updateSlot(slotId, sent));
      if (!slot) return [];
      const entries: UndoEntry[] = [];
      if (patch.locked !== undefined && patch.locked !== slot.locked) {
        entries.push({ kind: "locked", slotId, locked: slot.locked });
      }
      const before: PatchedFields = {};
      for (const key of PATCHED_KEYS) {
        if (patch[key] !== undefined && patch[key] !== slot[key]) Object.assign(before, { [key]: slot[key] });
      }
      if (Object.keys(before).length > 0) entries.push(row ? { kind: "patched", slotId, before, row } : { kind: "patched", slotId, before });
      return entries;
    },
  };
}

/** The piece of the task in the row that carries the estimate flag, which a re-plan clears. */
export function estimatedPiece(rowBefore: readonly Slot[], task: string): Slot | undefined {
  return rowBefore.find((s) => taskIdOf(s) === task && s.estimate);
}

/** A re-plan of one or more rows: resizes, drags within a row, glue, task length. */
export function rowReplan(opts: {
  name: string;
  rowIds: string[];
  before: readonly Slot[];
  after: readonly Slot[];
  holes?: string[];
  /** A slot whose estimate flag the change clears. */
  estimatedId?: string;
  then?: (ports: EditPorts) => Promise<void>;
}): EditAction {
  const before = copySlots(opts.before);
  const after = copySlots(opts.after);
  return {
    name: opts.name,
    queued: true,
    optimistic: (s) => ({ ...s, slots: [...s.slots.filter((x) => !opts.rowIds.includes(x.rowId)), ...after] }),
    async perform(ports) {
      await ports.commit(() => ports.api.restoreRows(opts.rowIds, after, opts.holes));
      const est = opts.estimatedId;
      if (est) await ports.commit(() => ports.api.updateSlot(est, { estimated: true }));
      if (opts.then) await opts.then(ports);
      return [{ kind: "train", slots: before }];
    },
  };
}

/** One `update_slot` that re-plans a row (a plain resize or an Offline edge), undone as a train. */
export function rowUpdate(
  name: string,
  slotId: string,
  patch: UpdateSlotPatch,
  rowBefore: readonly Slot[],
  shown?: { rowIds: string[]; slots: readonly Slot[] },
): EditAction {
  const before = copySlots(rowBefore);
  return {
    name,
    queued: true,
    optimistic: shown ? (s) => ({ ...s, slots: [...s.slots.filter((x) => !shown.rowIds.includes(x.rowId)), ...shown.slots] }) : undefined,
    async perform(ports) {
      await ports.commit(() => ports.api.updateSlot(slotId, patch));
      return [{ kind: "train", slots: before }];
    },
  };
}

/** A move to another person; `shown` is the whole slot list the preview ends with. */
export function moveToPerson(opts: {
  slot: Slot;
  place: MovePlace;
  shown: Slot[];
  snapshotBefore: TimelineSnapshot;
  asana?: { taskGid: string; toGid: string; fromGid: string };
}): EditAction {
  const { slot, snapshotBefore } = opts;
  const people = [...new Set([slot.assigneeId, opts.place.toAssigneeId])];
  const entry: UndoEntry = {
    kind: "moved",
    slotId: slot.id,
    assigneeId: slot.assigneeId,
    startAt: slot.startAt,
    slots: copySlots(people.flatMap((p) => personSlots(snapshotBefore, p))),
  };
  if (opts.asana) entry.asana = { taskGid: opts.asana.taskGid, assigneeGid: opts.asana.fromGid };
  return {
    name: "move",
    queued: true,
    optimistic: (s) => ({ ...s, slots: opts.shown }),
    async perform(ports) {
      await ports.commit(() => ports.api.moveSlot(opts.place));
      if (opts.asana) {
        try {
          await ports.api.asanaReassign(opts.asana.taskGid, opts.asana.toGid);
        } catch (reason) {
          const rows = [...new Set(people.flatMap((p) => personRowIds(snapshotBefore, p)))];
          await ports.commit(() => ports.api.restoreRows(rows, entry.slots)).catch(() => {});
          ports.fail(`Not reassigned in Asana: ${failureText(reason, "Asana refused")}`);
          return [];
        }
      }
      return [entry];
    },
  };
}

/** An Alt-drag copy; `onCopy` gets the new slot's id. */
export function duplicateTo(opts: {
  place: MovePlace;
  shown: Slot[];
  snapshotBefore: TimelineSnapshot;
  onCopy?: (id: string) => void;
}): EditAction {
  const person = opts.place.toAssigneeId;
  const before = copySlots(personSlots(opts.snapshotBefore, person));
  return {
    name: "duplicate",
    queued: true,
    optimistic: (s) => ({ ...s, slots: opts.shown }),
    async perform(ports) {
      const answer = await ports.commit(() => ports.api.duplicateSlot(opts.place));
      const id = newSlotIds(opts.snapshotBefore, answer)[0];
      const copy = id ? answer.slots.find((s) => s.id === id) : undefined;
      if (!copy) return [];
      opts.onCopy?.(copy.id);
      return [{ kind: "duplicated", copy: { ...copy }, before, after: copySlots(personSlots(answer, person)), undo: true }];
    },
  };
}

/** A new slot in a free gap; `onCreated` gets its id. No history entry. */
export function createInGap(opts: {
  assigneeId: string;
  rowId: string | null;
  startMs: number;
  durationMs: number;
  onCreated?: (id: string) => void;
}): EditAction {
  return {
    name: "create",
    queued: false,
    async perform(ports) {
      const before = ports.current();
      const rowId = opts.rowId && before?.rows.some((r) => r.id === opts.rowId) ? opts.rowId : null;
      const answer = await ports.commit(() =>
        ports.api.createSlot(opts.assigneeId, { durationMs: opts.durationMs, rowId, startMs: opts.startMs, nowMs: ports.now() }),
      );
      const id = newSlotIds(before, answer)[0];
      if (id) opts.onCreated?.(id);
      return [];
    },
  };
}

/** Deleting one piece from the details popover; missed records go through their own command. */
export function deletePiece(slot: Slot, viewer: { id: string | null; generalAdmin: boolean }): EditAction {
  return {
    name: "delete-piece",
    queued: false,
    async perform(ports) {
      ports.closeDetails(slot.id);
      if (slot.status === "missed") await ports.commit(() => ports.api.deleteCancelled(slot.id, viewer.id, viewer.generalAdmin));
      else await ports.commit(() => ports.api.deleteSlot(slot.id));
      return [];
    },
  };
}

/** Deleting a whole task (the Asana pane): undone by restoring its pieces and comments. */
export function deleteWholeTask(slot: Slot, snapshot: TimelineSnapshot): EditAction {
  const task = taskIdOf(slot);
  const pieces = copySlots(rowOfSlot(snapshot, slot).filter((s) => taskIdOf(s) === task)).sort((a, b) => startOf(a) - startOf(b));
  const ids = new Set(pieces.map((s) => s.id));
  const comments: SlotComment[] = snapshot.comments.filter((c) => ids.has(c.slotId)).map((c) => ({ ...c }));
  return {
    name: "delete-task",
    queued: false,
    async perform(ports) {
      ports.closeDetails(slot.id);
      await ports.commit(() => ports.api.deleteTask(slot.id));
      return [{ kind: "deleted", slots: pieces, comments }];
    },
  };
}

/** Comments are sent at once and are not undone. */
export function commentEdit(run: (ports: EditPorts) => Promise<TimelineSnapshot>, name = "comment"): EditAction {
  return {
    name,
    queued: false,
    async perform(ports) {
      await ports.commit(() => run(ports));
      return [];
    },
  };
}

/** Closing one hole once its timer has run out; no history entry. */
/** "Yes" to the working-on-it question: the slot starts from when it was opened. */
export function startFrom(slotId: string, atMs: number): EditAction {
  return {
    name: "start-from",
    queued: true,
    async perform(ports) {
      await ports.commit(() => ports.api.startSlotFrom(slotId, atMs));
      return [];
    },
  };
}

export function closeHole(id: string): EditAction {
  return {
    name: "close-hole",
    queued: true,
    async perform(ports) {
      await ports.commit(() => ports.api.closeHoles([id]));
      return [];
    },
  };
}
