// Where each bar of a row lies in its bars layer, and the writing of those
// places onto the bars' boxes. The row writes them, not the bars: a new
// scale moves and stretches every bar of the row, and a bar drawn again by
// React for that costs several times what the two style values cost. Only
// a bar that starts or stops showing its content (see BARE_BAR_PX) is drawn
// again.

import type { Slot } from "../../transport/records";
import { msToPx, startOf } from "../layout/slotPredicates";

/** A bar's left edge and width, in the pixels of its bars layer. */
export interface BarPlace {
  left: number;
  width: number;
}

/**
 * A bar this narrow or narrower shows none of its content (it would lie
 * under the border and left padding, which the bar clips): only the bar's
 * body is built, which is most bars when zoomed out.
 */
export const BARE_BAR_PX = 15;

/** The place of a slot's bar in a layer whose left edge is the instant `base`, at `pxPerDay`. */
export function barPlace(slot: Slot, base: number, pxPerDay: number): BarPlace {
  return { left: msToPx(startOf(slot) - base, pxPerDay), width: Math.max(msToPx(slot.durationMs, pxPerDay), 1) };
}

/** The places of a row's bars, by slot id. */
export function barPlaces(slots: readonly Slot[], base: number, pxPerDay: number): Map<string, BarPlace> {
  return new Map(slots.map((s) => [s.id, barPlace(s, base, pxPerDay)]));
}

export const isBare = (place: BarPlace) => place.width <= BARE_BAR_PX;

/** The attribute that names the slot of each bar's box in the bars layer (set by the bar). */
export const BAR_BOX_ATTR = "data-bar-box";

/** A place as written onto a box, with the layout (its layer's base and scale) it was worked out at. */
export interface WrittenPlace extends BarPlace {
  base: number;
  pxPerDay: number;
}

/** A span along the bars layer, in its pixels. */
export interface PxSpan {
  from: number;
  to: number;
}

const meets = (left: number, width: number, span: PxSpan) => left <= span.to && left + width >= span.from;

/**
 * Whether a box is written its new place now. A box placed at the row's
 * present layout, or a new one, is. A box still where an older layout (a
 * scale before a zoom) put it may wait while the row lays only `reach` (the
 * span in sight and a margin): its place is written once it or where it
 * now stands lies in reach, and the rest in later slices as the reach
 * grows. Out of reach it lies outside the track, which clips it; so a zoom
 * settling draws again the bars in sight first, not every bar mounted.
 */
export function placeNow(was: WrittenPlace | undefined, place: BarPlace, laid: LaidAt, reach: PxSpan | null): boolean {
  if (!was) return true;
  if (was.left === place.left && was.width === place.width) return false;
  if (reach == null || (was.base === laid.base && was.pxPerDay === laid.pxPerDay)) return true;
  return meets(place.left, place.width, reach) || meets(was.left, was.width, reach);
}

/** The layout a row's bars are placed at: its bars layer's base and the scale. */
export interface LaidAt {
  base: number;
  pxPerDay: number;
}

const written = new WeakMap<HTMLElement, WrittenPlace>();

/**
 * Writes each bar box's place among the children of `layer` (by its slot
 * id) where `placeNow` says so. Run after the bars are mounted and before
 * the frame is drawn (a layout effect), so no bar in sight is seen
 * unplaced or misplaced.
 */
export function placeBarBoxes(layer: HTMLElement | null, places: ReadonlyMap<string, BarPlace>, laid: LaidAt, reach: PxSpan | null = null): void {
  if (!layer) return;
  for (const child of layer.children) {
    const box = child as HTMLElement;
    const id = box.getAttribute(BAR_BOX_ATTR);
    const place = id == null ? undefined : places.get(id);
    if (!place) continue;
    const was = written.get(box);
    if (!placeNow(was, place, laid, reach)) {
      // Placed, but at an older layout: the box keeps its place and counts as placed now.
      if (was && was.left === place.left && was.width === place.width) written.set(box, { ...place, ...laid });
      continue;
    }
    if (!was || was.left !== place.left) box.style.left = `${place.left}px`;
    if (!was || was.width !== place.width) box.style.width = `${place.width}px`;
    written.set(box, { ...place, ...laid });
  }
}
