// The card that opens under (or over) a selected slot bar, placed beside it
// within the window (and left of an open Asana pane); what it shows is the
// slot's details panel.

import { useEffect, useState } from "react";
import { createPortal } from "react-dom";
import type { Assignee, Slot, SlotComment, UpdateSlotPatch } from "../transport/records";
import { CARD_WIDTH, placePopover, type AnchorBox } from "./popoverPlacement";
import { SlotDetailsPanel } from "./SlotDetailsPanel";

export interface SlotDetailsPopoverProps {
  slot: Slot;
  assignees: Assignee[];
  comments: SlotComment[];
  anchor: AnchorBox;
  onPatch: (slotId: string, patch: UpdateSlotPatch) => void;
  onDelete: (slotId: string) => void;
  onComment: (html: string) => Promise<unknown>;
  onEditComment: (commentId: string, html: string) => void;
  onDeleteComment: (commentId: string) => void;
  /** Whether the viewer may edit and delete a comment. */
  mayChangeComment: (comment: SlotComment) => boolean;
  onClose: () => void;
  taskTimes: { totalMs: number; percentLeft: number };
  /** Width taken by an open Asana pane at the right. */
  paneWidth?: number;
}

export function SlotDetailsPopover(props: SlotDetailsPopoverProps) {
  const { anchor, onClose, paneWidth = 0 } = props;
  const [win, setWin] = useState({ width: window.innerWidth, height: window.innerHeight });
  useEffect(() => {
    const resize = () => setWin({ width: window.innerWidth, height: window.innerHeight });
    window.addEventListener("resize", resize);
    return () => window.removeEventListener("resize", resize);
  }, []);
  useEffect(() => {
    const key = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
    };
    window.addEventListener("keydown", key);
    return () => window.removeEventListener("keydown", key);
  }, [onClose]);
  const place = placePopover(anchor, win, paneWidth);
  const below = place.side === "below";
  return createPortal(
    <div
      data-slot-popover=""
      className="fixed font-manrope"
      style={{ left: place.left, top: place.top, bottom: place.bottom, width: CARD_WIDTH, zIndex: 50 }}
      onMouseDown={(e) => e.stopPropagation()}
      onPointerDown={(e) => e.stopPropagation()}
    >
      {below && <Arrow left={place.arrowLeft} up />}
      <div
        className="slot-comments-scroll overflow-y-auto rounded-[12px] border border-[var(--qv-border-strong)] bg-[var(--qv-212631)]"
        style={{ maxHeight: place.maxHeight, marginTop: below ? 6 : 0, marginBottom: below ? 0 : 6 }}
      >
        <SlotDetailsPanel {...props} />
      </div>
      {!below && <Arrow left={place.arrowLeft} up={false} />}
    </div>,
    document.body,
  );
}

function Arrow({ left, up }: { left: number; up: boolean }) {
  return (
    <svg
      width="12"
      height="6"
      viewBox="0 0 12 6"
      className="absolute"
      style={{ left, [up ? "top" : "bottom"]: 0, transform: up ? undefined : "rotate(180deg)" }}
      aria-hidden
    >
      <path d="M0 6 6 0l6 6Z" fill="var(--qv-212631)" stroke="var(--qv-border-strong)" />
    </svg>
  );
}
