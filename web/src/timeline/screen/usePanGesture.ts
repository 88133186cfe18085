// Drag-to-pan on the track (anywhere with Space held), and the pointer's
// hovered day.

import { useCallback, useRef, useState, type RefObject } from "react";
import { DAY_MS } from "../layout/constants";
import { timeAt, type View } from "../view/viewMath";
import type { SetView } from "./useViewState";

const NO_PAN =
  "button, a, input, textarea, select, [contenteditable], [role=button], [role=menu], [data-row-drag], [data-department-label], [data-sidebar-resizer], [data-slot-bar], [data-slot-popover], [data-options-menu], [data-slot=dialog-content], [data-slot=dialog-overlay]";
const KEEPS_SELECTION = "[data-slot-bar], [data-slot-popover], [data-slot=dialog-content], [data-slot=dialog-overlay]";

/** `onMove`: each step of a pan (see useHoverHold). */
export function usePanGesture(viewRef: RefObject<View | null>, setView: SetView, clearSelection: () => void, onMove: () => void = () => {}) {
  const [spaceHeld, setSpaceHeld] = useState(false);
  const [panning, setPanning] = useState(false);
  const spaceRef = useRef(false);

  const holdSpace = useCallback((held: boolean) => {
    spaceRef.current = held;
    setSpaceHeld(held);
  }, []);

  const onPointerDownCapture = (e: React.PointerEvent) => {
    if (e.button !== 0 || !viewRef.current) return;
    const target = e.target as Element;
    if (!target.closest(KEEPS_SELECTION)) clearSelection();
    const withSpace = spaceRef.current;
    if (!withSpace && target.closest(NO_PAN)) return;
    if (withSpace) {
      e.preventDefault();
      e.stopPropagation();
    }
    const startX = e.clientX;
    const startOrigin = viewRef.current.originMs;
    let active = withSpace;
    if (active) setPanning(true);
    const move = (ev: PointerEvent) => {
      const dx = ev.clientX - startX;
      if (!active && Math.abs(dx) >= 3) {
        active = true;
        setPanning(true);
        window.getSelection()?.removeAllRanges();
      }
      if (!active) return;
      onMove();
      setView((v) => (v ? { ...v, originMs: startOrigin - (dx / v.pxPerDay) * DAY_MS } : v));
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      setPanning(false);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  return { spaceHeld, panning, holdSpace, onPointerDownCapture };
}

/** The day under the pointer on the track, or null off it. */
export function useHoveredDay(rulerRef: RefObject<HTMLElement | null>, viewRef: RefObject<View | null>) {
  const [hoveredDay, setHoveredDay] = useState<number | null>(null);
  const onPointerMove = (e: React.PointerEvent) => {
    const ruler = rulerRef.current;
    const v = viewRef.current;
    if (!ruler || !v) return;
    const r = ruler.getBoundingClientRect();
    const inside = e.clientX >= r.left && e.clientX <= r.right && e.clientY >= r.top;
    const day = inside ? Math.floor(timeAt(v, e.clientX - r.left) / DAY_MS) * DAY_MS : null;
    setHoveredDay((d) => (d === day ? d : day));
  };
  const onPointerLeave = () => setHoveredDay(null);
  return { hoveredDay, onPointerMove, onPointerLeave };
}
