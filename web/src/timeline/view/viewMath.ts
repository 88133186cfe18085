// The visible span of time and its scale.

import { DAY_MS, MAX_PX_PER_DAY_DAY_MODE, MAX_PX_PER_DAY_HOUR_MODE, MIN_PX_PER_DAY } from "../layout/constants";

export interface View {
  originMs: number;
  pxPerDay: number;
}

export const RENDER_BUFFER_PX = 160;
/**
 * The drawn layer's origin moves in steps of this many pixels: bars are
 * placed from it, so while it stays put a pan changes no bar's place, and
 * the offsets stay small enough for exact layout and compositing.
 */
export const BASE_STEP_PX = 262_144;

export const upperBound = (hourMode: boolean) => (hourMode ? MAX_PX_PER_DAY_HOUR_MODE : MAX_PX_PER_DAY_DAY_MODE);

export function clampScale(pxPerDay: number, hourMode: boolean): number {
  return Math.min(upperBound(hourMode), Math.max(MIN_PX_PER_DAY, pxPerDay));
}

/** The middle of today in the middle of the track. */
export function initialView(todayMidnight: number, trackWidth: number, hourMode: boolean): View {
  const pxPerDay = clampScale(0.95 * trackWidth, hourMode);
  return { pxPerDay, originMs: todayMidnight + DAY_MS / 2 - (trackWidth / 2 / pxPerDay) * DAY_MS };
}

/** Zooms to `scale` keeping the time under x (px from the track's left) in place. */
export function zoomAbout(view: View, scale: number, x: number, hourMode: boolean): View {
  const s = clampScale(scale, hourMode);
  if (s === view.pxPerDay) return view;
  const under = view.originMs + (x / view.pxPerDay) * DAY_MS;
  return { originMs: under - (x / s) * DAY_MS, pxPerDay: s };
}

/** Whether any of [start, end) shows on a track `trackWidth` px wide. */
export function spanInSight(view: View, trackWidth: number, startMs: number, endMs: number): boolean {
  const to = view.originMs + (trackWidth / view.pxPerDay) * DAY_MS;
  return endMs > view.originMs && startMs < to;
}

export function panBy(view: View, dx: number): View {
  return { ...view, originMs: view.originMs + (dx / view.pxPerDay) * DAY_MS };
}

export function timeAt(view: View, x: number): number {
  return view.originMs + (x / view.pxPerDay) * DAY_MS;
}

/** The moment under a pointer at `clientX` over a track at `track`; null before the view is measured. */
export function timeAtClientX(view: View | null, track: DOMRect | null | undefined, clientX: number): number | null {
  if (!view || !track || !(view.pxPerDay > 0)) return null;
  return timeAt(view, clientX - track.left);
}

export function xOf(view: View, t: number): number {
  return ((t - view.originMs) / DAY_MS) * view.pxPerDay;
}

/** The span the ruler and shading cover: the track plus 160 px each side. */
export function renderSpan(view: View, trackWidth: number): { start: number; length: number } {
  if (!(view.pxPerDay > 0)) return { start: view.originMs, length: 30 * DAY_MS };
  const dayPx = DAY_MS / view.pxPerDay;
  return { start: view.originMs - RENDER_BUFFER_PX * dayPx, length: (trackWidth + 2 * RENDER_BUFFER_PX) * dayPx };
}

/** How far past the track's edges the span in sight reaches (px): a pan of a frame or two. */
export const SIGHT_MARGIN_PX = 64;

/** The span of time the track shows, with SIGHT_MARGIN_PX each side. */
export function sightSpan(view: View, trackWidth: number): { from: number; to: number } {
  if (!(view.pxPerDay > 0)) return { from: view.originMs, to: view.originMs };
  const perPx = DAY_MS / view.pxPerDay;
  return { from: view.originMs - SIGHT_MARGIN_PX * perPx, to: view.originMs + (trackWidth + SIGHT_MARGIN_PX) * perPx };
}

export interface DrawWindow {
  /** Instant at the left edge of the drawn layer; bars and lines count from it. */
  base: number;
  from: number;
  to: number;
}

/**
 * The span whose slots are drawn: the render span widened outward to whole
 * steps of half a track, so that panning inside it changes nothing but one
 * translation, and a step mounts only the slots it brings into reach. The
 * base, where the layer's placement counts from, moves in far larger steps.
 */
export function drawWindow(view: View, trackWidth: number): DrawWindow {
  const span = renderSpan(view, trackWidth);
  const perPx = view.pxPerDay > 0 ? DAY_MS / view.pxPerDay : DAY_MS / 52;
  const stepMs = (Math.max(trackWidth, 200) / 2) * perPx;
  const from = Math.floor(span.start / stepMs) * stepMs;
  const to = Math.ceil((span.start + span.length) / stepMs) * stepMs;
  const baseStep = BASE_STEP_PX * perPx;
  return { base: Math.floor((Math.floor(from / baseStep) * baseStep) / DAY_MS) * DAY_MS, from, to };
}

/** How far a zoom may stretch the laid-out rows before they are laid out again. */
export const MAX_STRETCH = 2;

/**
 * The view the rows are laid out at. During a zoom the rows keep the scale
 * they were laid at and are stretched to the one in view (one transform per
 * layer, no bar placed again), until the stretch passes MAX_STRETCH either
 * way or the track shows time outside their drawn window; once the zoom
 * settles they are laid at the scale in view, so at rest they look the same
 * as if laid directly.
 */
export function laidView(previous: View | null, live: View, trackWidth: number, zooming: boolean): View {
  if (!zooming || !previous || !(previous.pxPerDay > 0) || !(live.pxPerDay > 0)) return live;
  if (previous.pxPerDay === live.pxPerDay) return live;
  const stretch = live.pxPerDay / previous.pxPerDay;
  if (stretch > MAX_STRETCH || stretch < 1 / MAX_STRETCH) return live;
  const drawn = drawWindow(previous, trackWidth);
  const shownTo = live.originMs + (trackWidth / live.pxPerDay) * DAY_MS;
  return live.originMs >= drawn.from && shownTo <= drawn.to ? previous : live;
}

export const easeOutCubic = (p: number) => 1 - Math.pow(1 - p, 3);
