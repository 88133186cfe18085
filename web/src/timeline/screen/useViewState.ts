// The view's wiring to the page: the first view placed once the track has a
// width, the day mode's scale kept when the hour mode goes, and the wheel
// (pan with a mainly horizontal delta, zoom about the pointer otherwise).

import { useEffect, type RefObject } from "react";
import type { TimelineController } from "../store/timelineController";
import { useController } from "../store/useController";
import { panBy, zoomAbout } from "../view/viewMath";

export function useViewPlacement(controller: TimelineController, ready: boolean, hourMode: boolean): void {
  const trackWidth = useController(controller, (s) => s.screen.trackWidth);
  const placed = useController(controller, (s) => s.screen.view != null);
  const zone = useController(controller, (s) => s.timeline.settings.zone);
  useEffect(() => {
    if (ready) controller.placeInitialView(hourMode);
  }, [controller, ready, trackWidth, placed, hourMode, zone]);
  useEffect(() => controller.keepDayModeScale(hourMode), [controller, hourMode, trackWidth]);
}

/** Wheel over the viewport: pans or zooms; over the label column a vertical wheel scrolls the rows. */
export function useWheelGesture(
  controller: TimelineController,
  viewportRef: RefObject<HTMLElement | null>,
  rulerRef: RefObject<HTMLElement | null>,
  hourMode: boolean,
  ready: boolean,
  /** Each pan or zoom step (see HoverHold). */
  onMove: () => void = () => {},
): void {
  useEffect(() => {
    const el = viewportRef.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      const ruler = rulerRef.current;
      const trackLeft = ruler ? ruler.getBoundingClientRect().left : null;
      if (trackLeft != null && e.clientX < trackLeft && Math.abs(e.deltaY) >= Math.abs(e.deltaX)) return;
      e.preventDefault();
      onMove();
      if (Math.abs(e.deltaX) > Math.abs(e.deltaY)) {
        controller.setView((v) => (v ? panBy(v, e.deltaX) : v));
      } else {
        const x = trackLeft != null && ruler ? e.clientX - trackLeft : (ruler?.clientWidth ?? 0) / 2;
        controller.markZoom();
        controller.setView((v) => (v ? zoomAbout(v, v.pxPerDay * Math.exp(-e.deltaY * 0.0016), x, hourMode) : v));
      }
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, [controller, viewportRef, rulerRef, hourMode, ready, onMove]);
}
