// A bar's resize by one of its handles: the pull's state (which end, for
// the look and the handles) and its reports to the row's actions, each
// move snapped (resizeRules.ts), followed past the bar (pressFollowers.ts).

import { useRef, useState, type RefObject } from "react";
import type { Slot } from "../../../transport/records";
import { pxToMs } from "../../layout/slotPredicates";
import type { BarActions, Edge } from "../SlotBarContext";
import type { TrackGeometry } from "../trackGeometry";
import { followResize } from "./pressFollowers";
import { edgeTarget, resizedLength, resizeStep } from "./resizeRules";
import { slotEnd, slotStart } from "../../../transport/records";

/** What a pull reads from the bar as it goes: its latest snap and actions. */
export interface ResizeSource {
  snapMs: number;
  actions: BarActions;
}

export interface BarResize {
  /** The end being pulled, or null. */
  resizing: Edge | null;
  /** The press handler of the handle at `edge`. */
  startResize: (edge: Edge) => (e: React.PointerEvent) => void;
}

export function useBarResize(
  slot: Slot,
  offline: boolean,
  source: RefObject<ResizeSource>,
  geometry: TrackGeometry,
  showTip: (text: string) => void,
): BarResize {
  const [resizing, setResizing] = useState<Edge | null>(null);
  const tip = useRef(showTip);
  tip.current = showTip;
  const startResize = (edge: Edge) => (e: React.PointerEvent) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    e.preventDefault();
    const startX = e.clientX;
    const startLength = slot.durationMs;
    const edgeInstant = edge === "right" ? slotEnd(slot) : slotStart(slot);
    setResizing(edge);
    source.current.actions.gestureStart?.(slot.id);
    followResize({
      move: (ev) => {
        const q = source.current;
        const shift = pxToMs(ev.clientX - startX, geometry.pxPerDay);
        const step = resizeStep(q.snapMs);
        if (offline && q.actions.resizeEdge) {
          const message = q.actions.resizeEdge(slot.id, edge, edgeTarget(edgeInstant, shift, step));
          if (message) tip.current(message);
          return;
        }
        q.actions.resize?.(slot.id, resizedLength(startLength, shift, step, offline), ev.clientX, startX);
      },
      done: (cancelled) => {
        setResizing(null);
        const q = source.current.actions;
        if (cancelled) (q.gestureCancel ?? q.gestureEnd)?.();
        else q.gestureEnd?.();
      },
    });
  };
  return { resizing, startResize };
}
