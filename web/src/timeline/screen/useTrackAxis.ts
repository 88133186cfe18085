// What the track draws for the view: the window of drawn slots, the ruler's
// labels and day-off marks, the grid lines and the now marker. Everything is
// worked out for the drawn window (the visible span with a margin), never for
// the whole timeline, and only again when the window or the scale changes.

import { useLayoutEffect, useMemo, useRef } from "react";
import type { TeamHolidays } from "../../transport/records";
import { dayOffSpans, holidayTitle } from "../axis/holidays";
import { nowMarkerState } from "../axis/nowMarker";
import { applyRule, dayTicks, hourLabels, labelRule, linesOfDayTicks } from "../axis/ticks";
import { DAY_MS } from "../layout/constants";
import { msToPx } from "../layout/slotPredicates";
import { drawWindow, laidView, renderSpan, type DrawWindow, type View } from "../view/viewMath";
import type { TrackGeometry } from "./trackGeometry";
import { useLabelMeasure } from "./useLabelMeasure";

/** Keeps the previous value while `same` says nothing changed. */
export function useStable<T>(value: T, same: (a: T, b: T) => boolean): T {
  const ref = useRef(value);
  if (!same(ref.current, value)) ref.current = value;
  return ref.current;
}

const sameWindow = (a: DrawWindow, b: DrawWindow) => a.base === b.base && a.from === b.from && a.to === b.to;

/**
 * The view the rows are laid out at (see `laidView`), its drawn window, and
 * the stretch that maps it onto the view in sight.
 */
function useRowLayout(view: View, trackWidth: number, zooming: boolean) {
  const laidRef = useRef<View | null>(null);
  const laid = laidView(laidRef.current, view, trackWidth, zooming);
  laidRef.current = laid;
  const { originMs, pxPerDay } = laid;
  const win = useMemo(() => drawWindow({ originMs, pxPerDay }, trackWidth), [originMs, pxPerDay, trackWidth]);
  // Stable identity while the window does not move, so rows skip re-rendering.
  const rowWindow = useStable(win, sameWindow);
  return { rowWindow, rowPxPerDay: pxPerDay };
}

export function useTrackAxis(
  view: View,
  trackWidth: number,
  hourMode: boolean,
  nowMs: number,
  holidays: TeamHolidays,
  weekendsCount: boolean,
  geometry: TrackGeometry,
  zooming = false,
  /** A design screen's moment: the marker stands at its day's start, without the hour label. */
  previewNow = false,
) {
  const measure = useLabelMeasure();
  const { originMs, pxPerDay } = view;
  const win = useMemo(() => drawWindow({ originMs, pxPerDay }, trackWidth), [originMs, pxPerDay, trackWidth]);
  const stableWin = useStable(win, sameWindow);
  const { rowWindow, rowPxPerDay } = useRowLayout(view, trackWidth, zooming);

  const span = renderSpan(view, trackWidth);
  const windowTicks = useMemo(() => dayTicks(stableWin.from, stableWin.to, pxPerDay, stableWin.base), [stableWin, pxPerDay]);
  const rule = useMemo(() => {
    if (!measure) return null;
    const inSpan = windowTicks.filter((t) => t.at + DAY_MS >= span.start && t.at <= span.start + span.length);
    return labelRule(inSpan, measure);
    // The rule depends on the scale and the labels in view, not on sub-day pans.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [measure, windowTicks, Math.floor(span.start / DAY_MS), Math.floor(span.length / DAY_MS)]);
  const todayMidnight = Math.floor(nowMs / DAY_MS) * DAY_MS;
  const axis = useMemo(() => {
    if (!measure || !rule) return null;
    const ticks = applyRule(windowTicks, rule);
    const hours = hourMode ? hourLabels(ticks, pxPerDay, measure, todayMidnight) : null;
    return {
      scale: ticks[0]?.scale ?? "day",
      labels: hours ? hours.labels : ticks,
      lines: hours ? hours.lines : linesOfDayTicks(ticks, pxPerDay),
    };
  }, [measure, rule, windowTicks, hourMode, pxPerDay, todayMidnight]);

  const panPx = msToPx(stableWin.base - originMs, pxPerDay);
  // The rows' layers: placed from their own window's base at their own scale.
  useLayoutEffect(() => geometry.set(originMs, pxPerDay, { base: rowWindow.base, pxPerDay: rowPxPerDay }));
  const marker = nowMarkerState(originMs, trackWidth, pxPerDay, nowMs, hourMode, previewNow);
  const rulerLabels = useMemo(() => (axis ? axis.labels.map((l) => ({ ...l, left: l.left + panPx })) : []), [axis, panPx]);
  const rulerDayOff = useMemo(
    () =>
      pxPerDay < 2
        ? []
        : dayOffSpans(span.start, span.start + span.length, (d) => holidayTitle(holidays, d), weekendsCount).map((s) => ({
            ...s,
            left: ((s.startMs - originMs) / DAY_MS) * pxPerDay,
            width: ((s.endMs - s.startMs) / DAY_MS) * pxPerDay,
          })),
    [span.start, span.length, holidays, weekendsCount, originMs, pxPerDay],
  );
  return { measure, window: stableWin, rowWindow, rowPxPerDay, axis, panPx, marker, rulerLabels, rulerDayOff };
}
