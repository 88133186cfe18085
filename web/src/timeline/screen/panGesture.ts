// Drag-to-pan on the track (anywhere with Space held), and the pointer's
// hovered day: the pointer's side of both, the state in the controller.

import type { RefObject } from "react";
import { DAY_MS } from "../layout/constants";
import type { TimelineController } from "../store/timelineController";
import { timeAt } from "../view/viewMath";

const NO_PAN =
  "button, a, input, textarea, select, [contenteditable], [role=button], [role=menu], [data-row-drag], [data-department-label], [data-sidebar-resizer], [data-slot-bar], [data-slot-popover], [data-options-menu], [data-slot=dialog-content], [data-slot=dialog-overlay]";
const KEEPS_SELECTION = "[data-slot-bar], [data-slot-popover], [data-slot=dialog-content], [data-slot=dialog-overlay]";

/** The press that may start a pan. `onMove`: each step of a pan (see HoverHold). */
export function panPress(controller: TimelineController, onMove: () => void) {
  return (e: React.PointerEvent) => {
    const view = controller.getState().screen.view;
    if (e.button !== 0 || !view) return;
    const target = e.target as Element;
    if (!target.closest(KEEPS_SELECTION)) controller.clearSelection();
    const withSpace = controller.getState().screen.spaceHeld;
    if (!withSpace && target.closest(NO_PAN)) return;
    if (withSpace) {
      e.preventDefault();
      e.stopPropagation();
    }
    const startX = e.clientX;
    const startOrigin = view.originMs;
    let active = withSpace;
    if (active) controller.setPanning(true);
    const move = (ev: PointerEvent) => {
      const dx = ev.clientX - startX;
      if (!active && Math.abs(dx) >= 3) {
        active = true;
        controller.setPanning(true);
        window.getSelection()?.removeAllRanges();
      }
      if (!active) return;
      onMove();
      controller.setView((v) => (v ? { ...v, originMs: startOrigin - (dx / v.pxPerDay) * DAY_MS } : v));
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      controller.setPanning(false);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };
}

/** The day under the pointer on the track, or null off it. */
export function hoverHandlers(controller: TimelineController, rulerRef: RefObject<HTMLElement | null>) {
  return {
    onPointerMove: (e: React.PointerEvent) => {
      const ruler = rulerRef.current;
      const v = controller.getState().screen.view;
      if (!ruler || !v) return;
      const r = ruler.getBoundingClientRect();
      const inside = e.clientX >= r.left && e.clientX <= r.right && e.clientY >= r.top;
      controller.setHoveredDay(inside ? Math.floor(timeAt(v, e.clientX - r.left) / DAY_MS) * DAY_MS : null);
    },
    onPointerLeave: () => controller.setHoveredDay(null),
  };
}
