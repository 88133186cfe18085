// The visible span and scale of the track: where it starts, animated moves of
// its origin, and the wheel (pan with a mainly horizontal delta, zoom about
// the pointer otherwise).

import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { zonedDayStart } from "../../clock/zonedClock";
import { DAY_MS, MAX_PX_PER_DAY_DAY_MODE } from "../layout/constants";
import { easeOutCubic, initialView, panBy, zoomAbout, type View } from "../view/viewMath";

export type SetView = (change: (v: View | null) => View | null) => void;

export function useViewState(ready: boolean, trackWidth: number, hourMode: boolean, zone: string, initial: View | null = null) {
  const [view, setView] = useState<View | null>(initial);
  const viewRef = useRef(view);
  viewRef.current = view;

  // Initial position: the middle of today in the middle of the track.
  useEffect(() => {
    if (!ready || trackWidth <= 0 || view) return;
    setView(initialView(zonedDayStart(zone), trackWidth, hourMode));
  }, [ready, trackWidth, view, hourMode, zone]);

  // Leaving hour mode above the day-mode bound zooms back about the centre.
  useEffect(() => {
    setView((v) => (v && !hourMode && v.pxPerDay > MAX_PX_PER_DAY_DAY_MODE ? zoomAbout(v, MAX_PX_PER_DAY_DAY_MODE, trackWidth / 2, false) : v));
  }, [hourMode, trackWidth]);

  // Animated moves of the origin.
  const animation = useRef<number | null>(null);
  const animateTo = useCallback((target: number, ms: number) => {
    if (animation.current != null) cancelAnimationFrame(animation.current);
    const from = viewRef.current?.originMs;
    if (from == null) return;
    const t0 = performance.now();
    const step = (t: number) => {
      const p = Math.min(1, (t - t0) / ms);
      setView((v) => (v ? { ...v, originMs: from + (target - from) * easeOutCubic(p) } : v));
      animation.current = p < 1 ? requestAnimationFrame(step) : null;
    };
    animation.current = requestAnimationFrame(step);
  }, []);
  useEffect(
    () => () => {
      if (animation.current != null) cancelAnimationFrame(animation.current);
    },
    [],
  );

  const centreOn = useCallback(
    (t: number, ms: number) => {
      const v = viewRef.current;
      if (!v || trackWidth <= 0) return;
      animateTo(t - (trackWidth / 2 / v.pxPerDay) * DAY_MS, ms);
    },
    [animateTo, trackWidth],
  );

  return { view, viewRef, setView: setView as SetView, centreOn };
}

/** A zoom counts as going on until the wheel has rested this long. */
const ZOOM_SETTLE_MS = 150;

/** Whether a zoom is going on, and the mark each zoom step leaves. */
export function useZoomActivity(): [zooming: boolean, markZoom: () => void] {
  const [zooming, setZooming] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  const mark = useCallback(() => {
    setZooming(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      setZooming(false);
    }, ZOOM_SETTLE_MS);
  }, []);
  return [zooming, mark];
}

/** Wheel over the viewport: pans or zooms; over the label column a vertical wheel scrolls the rows. */
export function useWheelGesture(
  viewportRef: RefObject<HTMLElement | null>,
  rulerRef: RefObject<HTMLElement | null>,
  setView: SetView,
  hourMode: boolean,
  ready: boolean,
  onZoom: () => void = () => {},
  /** Each pan or zoom step (see useHoverHold). */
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
        setView((v) => (v ? panBy(v, e.deltaX) : v));
      } else {
        const x = trackLeft != null && ruler ? e.clientX - trackLeft : (ruler?.clientWidth ?? 0) / 2;
        onZoom();
        setView((v) => (v ? zoomAbout(v, v.pxPerDay * Math.exp(-e.deltaY * 0.0016), x, hourMode) : v));
      }
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, [viewportRef, rulerRef, setView, hourMode, ready, onZoom, onMove]);
}
