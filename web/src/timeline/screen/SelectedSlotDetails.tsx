// The details card of the selected slot, kept on its bar while the view
// moves, with every change run as an edit action.

import { useCallback, useEffect, useLayoutEffect, useState } from "react";
import { SlotDetailsPopover } from "../../details/SlotDetailsPopover";
import { barInSight, type AnchorBox } from "../../details/popoverPlacement";
import { useAsanaPaneWidth } from "../../asana/asanaPaneStore";
import { taskTimes } from "../../details/slotFacts";
import { mayChangeComment, mayDeleteSlot, viewerOf, type RoleScope } from "../../permissions/roleRules";
import type { TimelineSnapshot, UpdateSlotPatch } from "../../transport/records";
import { hasShellChannel } from "../../transport/shellChannel";
import { commentEdit, deletePiece, slotEdit } from "../edits/editActions";
import type { EditRunner } from "../edits/editRunner";
import { rowOfSlot } from "../edits/snapshotEdits";
import type { TimelineStore } from "../store/timelineStore";

const box = (r: DOMRect | AnchorBox): AnchorBox => ({ top: r.top, left: r.left, bottom: r.bottom, width: r.width });

/** Where bars show: across the rows' tracks, down the timeline's viewport. */
function trackArea(): { left: number; right: number; top: number; bottom: number } | null {
  const track = document.querySelector("[data-row-track]")?.getBoundingClientRect();
  const viewport = document.querySelector("[data-timeline-viewport]")?.getBoundingClientRect();
  if (!track || !viewport) return null;
  return { left: track.left, right: track.right, top: viewport.top, bottom: viewport.bottom };
}

export interface SelectedSlotDetailsProps {
  slotId: string;
  data: TimelineSnapshot;
  runner: EditRunner;
  store: TimelineStore;
  scope: RoleScope;
  nowMs: number;
  initialAnchor: DOMRect | null;
  onClose: () => void;
  /** A slot was started: it now lies from now on, maybe out of sight. */
  onStarted?: (slotId: string) => void;
}

export function SelectedSlotDetails({ slotId, data, runner, store, scope, nowMs, initialAnchor, onClose, onStarted }: SelectedSlotDetailsProps) {
  const [anchor, setAnchor] = useState<AnchorBox | null>(initialAnchor ? box(initialAnchor) : null);
  // The bar moves with the view, and an edit lays it elsewhere; the screen
  // around the card does not draw again for either (the rows place their
  // bars themselves, a slice a frame), so the card looks for its bar every
  // frame while it is open. While none of the bar shows in the track the
  // card waits unseen instead of pointing at nothing; it comes back with it.
  const [inSight, setInSight] = useState(true);
  const measure = () => {
    const bar = document.querySelector<HTMLElement>(`[data-slot-bar][data-slot-id="${CSS.escape(slotId)}"]`);
    if (!bar) return;
    const r = bar.getBoundingClientRect();
    setAnchor((a) => (a && a.top === r.top && a.left === r.left && a.bottom === r.bottom && a.width === r.width ? a : box(r)));
    const area = trackArea();
    setInSight(area ? barInSight(box(r), area) : true);
  };
  useLayoutEffect(measure);
  useEffect(() => {
    let frame = requestAnimationFrame(function follow() {
      measure();
      frame = requestAnimationFrame(follow);
    });
    return () => cancelAnimationFrame(frame);
    // `measure` reads only the slot id and the setters.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [slotId]);

  // The card keeps clear of an open Asana pane.
  const paneWidth = useAsanaPaneWidth();
  const viewer = viewerOf(scope);
  const viewerId = viewer?.id ?? null;
  const onPatch = useCallback(
    (id: string, patch: UpdateSlotPatch) =>
      void runner.run(slotEdit(id, patch)).then((done) => {
        if (done && patch.status === "started") onStarted?.(id);
      }),
    [runner, onStarted],
  );
  const onDelete = useCallback(
    (id: string) => {
      const slot = store.getState().data?.slots.find((s) => s.id === id);
      if (!slot) return;
      if (slot.status === "missed" && !mayDeleteSlot(scope, slot)) {
        onClose();
        store.reportError("Only an admin can remove a missed record");
        return;
      }
      void runner.run(deletePiece(slot, { id: viewerId, generalAdmin: viewer?.generalAdmin ?? false }));
    },
    [runner, store, scope, viewer, viewerId, onClose],
  );

  const slot = data.slots.find((s) => s.id === slotId);
  // In the desktop shell an Asana task opens in the Asana pane instead.
  if (!slot || !anchor || !inSight || (hasShellChannel() && slot.asanaGid !== "")) return null;
  return (
    <SlotDetailsPopover
      slot={slot}
      assignees={data.assignees}
      comments={data.comments.filter((c) => c.slotId === slot.id)}
      anchor={anchor}
      paneWidth={paneWidth}
      taskTimes={taskTimes(rowOfSlot(data, slot), slot, nowMs)}
      onPatch={onPatch}
      onDelete={onDelete}
      onComment={(html) => runner.run(commentEdit((p) => p.api.addComment(slot.id, html, viewerId), "add-comment"))}
      onEditComment={(id, html) => void runner.run(commentEdit((p) => p.api.updateComment(slot.id, id, html), "edit-comment"))}
      onDeleteComment={(id) => void runner.run(commentEdit((p) => p.api.deleteComment(slot.id, id), "delete-comment"))}
      mayChangeComment={(c) => mayChangeComment(scope, c.authorId, slot.assigneeId)}
      onClose={onClose}
    />
  );
}
