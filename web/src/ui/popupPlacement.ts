// Where a popup goes next to its anchor, kept inside the window.

import type { AnchorRect } from "./lastAnchor";

export const POPUP_GAP = 12;
export const WINDOW_MARGIN = 8;
export const ARROW_INSET = 12;
export const ARROW_SIZE = 12;

export interface PopupPlace {
  left: number;
  top: number;
  arrow: { side: "up" | "down"; left: number } | null;
}

export function placePopup(
  popup: { width: number; height: number },
  viewport: { width: number; height: number },
  anchor: AnchorRect | null,
): PopupPlace {
  const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(v, hi));
  if (!anchor) {
    return {
      left: Math.max(WINDOW_MARGIN, (viewport.width - popup.width) / 2),
      top: Math.max(WINDOW_MARGIN, (viewport.height - popup.height) / 2),
      arrow: null,
    };
  }
  const centre = anchor.left + anchor.width / 2;
  const left = Math.max(WINDOW_MARGIN, clamp(centre - popup.width / 2, WINDOW_MARGIN, viewport.width - popup.width - WINDOW_MARGIN));
  const below = viewport.height - (anchor.top + anchor.height) - POPUP_GAP;
  const above = anchor.top - POPUP_GAP;
  const down = below >= popup.height || below >= above;
  const rawTop = down ? anchor.top + anchor.height + POPUP_GAP : anchor.top - POPUP_GAP - popup.height;
  const top = Math.max(WINDOW_MARGIN, clamp(rawTop, WINDOW_MARGIN, viewport.height - popup.height - WINDOW_MARGIN));
  const arrowLeft = clamp(centre - left, ARROW_INSET, Math.max(ARROW_INSET, popup.width - ARROW_INSET));
  return { left, top, arrow: { side: down ? "up" : "down", left: arrowLeft } };
}
