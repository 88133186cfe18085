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

const written = new WeakMap<HTMLElement, BarPlace>();

/**
 * Writes each bar box's place among the children of `layer` (by its slot
 * id), skipping the boxes already there. Run after the bars are mounted and
 * before the frame is drawn (a layout effect), so no bar is seen unplaced.
 */
export function placeBarBoxes(layer: HTMLElement | null, places: ReadonlyMap<string, BarPlace>): void {
  if (!layer) return;
  for (const child of layer.children) {
    const box = child as HTMLElement;
    const id = box.getAttribute(BAR_BOX_ATTR);
    const place = id == null ? undefined : places.get(id);
    if (!place) continue;
    const was = written.get(box);
    if (was && was.left === place.left && was.width === place.width) continue;
    if (!was || was.left !== place.left) box.style.left = `${place.left}px`;
    if (!was || was.width !== place.width) box.style.width = `${place.width}px`;
    written.set(box, place);
  }
}
