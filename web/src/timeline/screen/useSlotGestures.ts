// The screen's side of the slot gestures: each raw report of a bar or a row
// becomes a preview drawn at once, and on release one edit action (queued,
// with its history entry). Cancelling puts the row back as it was. One hook
// per gesture (resize, drag, glue); this one gives them the shared kit, and
// the controller the rows a preview shows and whether a gesture is under way.

import { useLayoutEffect, useMemo, useRef, useState } from "react";
import type { TimelineController } from "../store/timelineController";
import { useController } from "../store/useController";
import type { RowOverrides } from "../view/rowIndex";
import { gestureKit, type GestureDeps } from "./gestureKit";
import { useBarDragGesture, type BarDragGesture } from "./useBarDragGesture";
import { useGlueGesture } from "./useGlueGesture";
import { useResizeGesture, type ResizeGesture } from "./useResizeGesture";

export type { GestureDeps } from "./gestureKit";

export interface SlotGestures extends ResizeGesture, BarDragGesture {
  overrides: RowOverrides | null;
  /** A gesture of any kind is under way: hole timers wait. */
  busy: () => boolean;
  onGlueAfter: (slotId: string) => void;
}

export function useSlotGestures(controller: TimelineController, deps: GestureDeps): SlotGestures {
  const d = useRef(deps);
  d.current = deps;
  const overrides = useController(controller, (s) => s.screen.overrides);
  const [kit] = useState(() => gestureKit(d, controller.setOverrides));
  const resize = useResizeGesture(kit);
  const drag = useBarDragGesture(kit);
  const onGlueAfter = useGlueGesture(kit);
  const resizeBusy = resize.busy;
  const dragBusy = drag.busy;
  const busy = useMemo(() => () => resizeBusy() || dragBusy(), [resizeBusy, dragBusy]);
  useLayoutEffect(() => controller.setGesturesBusy(busy), [controller, busy]);
  return useMemo(
    () => ({ ...resize, ...drag, overrides, busy, onGlueAfter }),
    [resize, drag, overrides, busy, onGlueAfter],
  );
}
