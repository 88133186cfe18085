// Where the slot details card goes: centred on the bar, kept 12 px inside the
// usable width (an open Asana pane takes its share), above the bar only when
// below is short and above is roomier.

export const CARD_WIDTH = 512;
const MARGIN = 12;
const BAR_GAP = 3;
const ARROW_GAP = 6;
const ARROW_HALF = 6;
const MIN_HEIGHT = 160;

export interface AnchorBox {
  top: number;
  left: number;
  bottom: number;
  width: number;
}

export interface PopoverPlace {
  left: number;
  arrowLeft: number;
  side: "below" | "above";
  /** Below: the popover's top; above: its distance from the window's bottom. */
  top?: number;
  bottom?: number;
  maxHeight: number;
}

export function placePopover(anchor: AnchorBox, win: { width: number; height: number }, paneWidth = 0): PopoverPlace {
  const usable = win.width - paneWidth;
  const centre = anchor.left + anchor.width / 2;
  let left = centre - CARD_WIDTH / 2;
  if (left + CARD_WIDTH > usable - MARGIN) left = Math.max(MARGIN, usable - CARD_WIDTH - MARGIN);
  if (left < MARGIN) left = MARGIN;
  const arrowLeft = Math.min(492, Math.max(8, centre - left - ARROW_HALF));
  const below = win.height - (anchor.bottom + BAR_GAP + ARROW_GAP) - MARGIN;
  const above = anchor.top - BAR_GAP - ARROW_GAP - MARGIN;
  const largest = Math.floor(win.height * 0.8);
  const up = below < largest / 2 && above > below;
  const maxHeight = Math.max(MIN_HEIGHT, Math.min(largest, up ? above : below));
  return up
    ? { left, arrowLeft, side: "above", bottom: win.height - anchor.top + BAR_GAP, maxHeight }
    : { left, arrowLeft, side: "below", top: anchor.bottom + BAR_GAP, maxHeight };
}

/**
 * Whether any of the bar shows inside the timeline's track: a bar moved off
 * screen (a start laid elsewhere, a pan) has nothing for the card to point at.
 */
export function barInSight(bar: AnchorBox, track: { left: number; right: number; top: number; bottom: number }): boolean {
  const right = bar.left + bar.width;
  return right > track.left && bar.left < track.right && bar.bottom > track.top && bar.top < track.bottom;
}
