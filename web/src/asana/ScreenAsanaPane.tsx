// The timeline screen's side of the Asana pane: opening it from a slot or an
// Asana link, and the actions behind its strip (slot edits, the task check on
// the write queue, deleting the task).

import { useCallback, useEffect, useMemo } from "react";
import { mayDeleteSlot, viewerOf, type RoleScope } from "../permissions/roleRules";
import { setAsanaLinkHandler } from "../richtext/linkPolicy";
import { CommandApi } from "../transport/commandApi";
import { insideShell } from "../transport/invoke";
import type { Slot, SlotStatus, TimelineSnapshot, UpdateSlotPatch } from "../transport/records";
import { deletePiece, deleteWholeTask, estimatedPiece, rowReplan, slotEdit } from "../timeline/edits/editActions";
import type { EditRunner } from "../timeline/edits/editRunner";
import { rowOfSlot } from "../timeline/edits/snapshotEdits";
import { QUANTUM_MS } from "../timeline/layout/constants";
import { taskIdOf } from "../timeline/layout/slotPredicates";
import { setTaskTotal } from "../timeline/layout/taskLength";
import type { TimelineStore } from "../timeline/store/timelineStore";
import { AsanaPane } from "./AsanaPane";
import { asanaGidFromUrl, asanaPaneStore, asanaTaskUrl, useAsanaPane } from "./asanaPaneStore";
import { paneAdminStatuses } from "./paneOffers";

/** Whether selecting this slot opens the pane rather than the details popover. */
export function opensInPane(slot: Pick<Slot, "asanaGid">, fixture: boolean): boolean {
  return slot.asanaGid !== "" && !fixture && insideShell();
}

export function openSlotInPane(slot: Slot): void {
  asanaPaneStore.open(asanaTaskUrl(slot.asanaGid), slot.title, slot.id);
}

/**
 * Inside the desktop shell, Asana links on the screen open in the pane, on
 * the slot that carries that task when there is one.
 */
export function useAsanaLinks(enabled: boolean, slots: () => readonly Slot[], closeDetails: () => void): void {
  useEffect(() => {
    if (!enabled || !insideShell()) return;
    setAsanaLinkHandler((url) => {
      const gid = asanaGidFromUrl(url);
      const slot = gid ? slots().find((s) => s.asanaGid === gid) : undefined;
      closeDetails();
      asanaPaneStore.open(url, slot?.title ?? "", slot?.id ?? null);
    });
    return () => setAsanaLinkHandler(null);
  }, [enabled, slots, closeDetails]);
}

export interface ScreenAsanaPaneProps {
  data: TimelineSnapshot | null;
  runner: EditRunner;
  store: TimelineStore;
  scope: RoleScope;
  /** The immediate auto-sync run when the pane closes. */
  onClosed?: () => void;
}

export function ScreenAsanaPane({ data, runner, store, scope, onClosed }: ScreenAsanaPaneProps) {
  const { slotId } = useAsanaPane();
  const slot = (slotId && data?.slots.find((s) => s.id === slotId)) || null;

  const totalMs = useMemo(() => {
    if (!slot || !data) return undefined;
    const task = taskIdOf(slot);
    return rowOfSlot(data, slot)
      .filter((s) => taskIdOf(s) === task)
      .reduce((sum, s) => sum + s.durationMs, 0);
  }, [slot, data]);

  const onPatch = useCallback((id: string, patch: UpdateSlotPatch) => void runner.run(slotEdit(id, patch)), [runner]);
  // Checks wait for the writes before them; a failure is dropped and a null
  // answer changes nothing.
  const onCheck = useCallback(
    (gid: string) =>
      void runner.queue.enqueue(async () => {
        try {
          const fresh = await CommandApi.asanaCheckTask(gid, store.now());
          if (fresh) store.setData(fresh);
        } catch {
          // the next check runs at the next period
        }
      }),
    [runner, store],
  );
  const viewer = viewerOf(scope);
  const mayDelete = slot != null && (slot.status !== "missed" || mayDeleteSlot(scope, slot));
  const onDelete = useCallback(
    async (s: Slot) => {
      const snap = store.getState().data;
      if (s.status === "missed") await runner.run(deletePiece(s, { id: viewer?.id ?? null, generalAdmin: viewer?.generalAdmin ?? false }));
      else if (snap) await runner.run(deleteWholeTask(s, snap));
    },
    [runner, store, viewer],
  );
  const closed = useCallback(() => onClosed?.(), [onClosed]);

  // A done Asana task is given back (reopened in Asana with a return piece);
  // any other status is set here at once.
  const onAdminStatus = useCallback(
    (s: Slot, status: SlotStatus) => {
      if (s.status === "done" && s.asanaGid !== "") void store.commitTimeline(() => CommandApi.asanaReturnDone(s.id, store.now())).catch(() => {});
      else void runner.run(slotEdit(s.id, { status }));
    },
    [runner, store],
  );
  const onTaskLength = useCallback(
    (s: Slot, lengthMs: number) => {
      const snap = store.getState().data;
      if (!snap) return;
      const row = rowOfSlot(snap, s);
      const task = taskIdOf(s);
      const after = setTaskTotal(store.getState().calendar, row, task, Math.max(QUANTUM_MS, lengthMs));
      void runner.run(rowReplan({ name: "task-length", rowIds: [s.rowId], before: row, after, estimatedId: estimatedPiece(row, task)?.id }));
    },
    [runner, store],
  );
  const adminStatuses = slot ? paneAdminStatuses(scope, slot) : undefined;

  return (
    <AsanaPane
      slot={slot}
      onPatch={onPatch}
      onCheck={onCheck}
      onClosed={closed}
      totalMs={totalMs}
      onDelete={mayDelete ? onDelete : undefined}
      adminStatuses={adminStatuses}
      onAdminStatus={onAdminStatus}
      onTaskLength={onTaskLength}
      now={store.now}
    />
  );
}
