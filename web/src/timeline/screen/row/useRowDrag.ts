// A sub-row's drag of one of its bars: whether it is dragged from (which
// opens the row), what a screen reader is told, and the report object the
// press follower (followBarPress) calls, which passes the drag on to the
// row's actions.

import { useEffect, useRef, useState, type RefObject } from "react";
import type { Slot } from "../../../transport/records";
import type { BarDragReport } from "../../gestures/barDrag";
import type { BarViewStore } from "../../store/barViewStore";
import type { RowActions } from "./rowActions";
import { dragCancelled, dropped, pickedUp, spokenTitle } from "./dragSpeech";
import { RowDragFollow } from "./rowDragFollow";

/** Who holds the bars' hover look while a bar is pressed or dragged (see BarViewStore.holdHover). */
export const PRESS_HOLD = "drag";

export interface RowDrag {
  /** One of the row's bars is being dragged. */
  dragging: boolean;
  announcement: string;
  /** One object for the row's life. */
  report: BarDragReport;
}

export function useRowDrag(slots: readonly Slot[], actions: RefObject<RowActions>, barView: BarViewStore): RowDrag {
  const [dragging, setDragging] = useState(false);
  const [announcement, setAnnouncement] = useState("");
  const slotsRef = useRef(slots);
  slotsRef.current = slots;
  const [follow] = useState(() => new RowDragFollow((d) => actions.current.dragMove?.(d.id, d.x, d.y, d.left, d.copy)));
  useEffect(() => () => follow.stop(), [follow]);
  const [report] = useState<BarDragReport>(() => {
    const titleOf = (id: string) => spokenTitle(slotsRef.current, id);
    return {
      start: (id, activator) => {
        setDragging(true);
        setAnnouncement(pickedUp(titleOf(id)));
        follow.start(id, activator);
      },
      move: (_id, delta, left, activator) => follow.move(delta, left, activator),
      end: () => {
        const id = follow.id;
        if (id) setAnnouncement(dropped(titleOf(id)));
        setDragging(false);
        follow.stop();
        if (id) actions.current.drop?.(id);
        actions.current.dragStop?.();
      },
      cancel: () => {
        const id = follow.id;
        if (id) setAnnouncement(dragCancelled(titleOf(id)));
        follow.stop();
        setDragging(false);
        actions.current.dragStop?.();
      },
      // Taken at the press (see the row's press handler), let go once the press ends, after the drop.
      released: () => barView.holdHover(false, PRESS_HOLD),
    };
  });
  return { dragging, announcement, report };
}
