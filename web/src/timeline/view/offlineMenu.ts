// What the Offline menu of a right-clicked Offline bar offers, and where it
// stands: the split point under the pointer, the touching Offline slots of
// the same working day it may merge with, and a place inside the window.

import type { Slot } from "../../transport/records";
import { endTimeText } from "../../theme/timeTexts";
import type { Calendar } from "../layout/calendar";
import { QUANTUM_MS } from "../layout/constants";
import { offlineNeighbours } from "../layout/offline";
import { startOf } from "../layout/slotPredicates";

export interface OfflineMenuState {
  slotId: string;
  x: number;
  y: number;
  /** The quarter hour under the pointer, when it lies strictly inside the slot. */
  splitAt: number | null;
  splitLabel: string;
  leftId: string | null;
  rightId: string | null;
}

export const OFFLINE_MENU_WIDTH = 220;
const WINDOW_EDGE = 8;

/** The quarter hour nearest to `t` (zoned midnights lie on the grid); a half rounds up. */
const nearestQuarter = (t: number) => Math.floor((t + QUANTUM_MS / 2) / QUANTUM_MS) * QUANTUM_MS;

export function offlineMenuFor(cal: Calendar, slot: Slot, row: readonly Slot[], x: number, y: number, instant: number): OfflineMenuState {
  const start = startOf(slot);
  const end = start + slot.durationMs;
  const c = nearestQuarter(instant);
  const splitAt = c > start && c < end ? c : null;
  const { left, right } = offlineNeighbours(cal, slot, row);
  return {
    slotId: slot.id,
    x,
    y,
    splitAt,
    splitLabel: splitAt == null ? "" : endTimeText(splitAt),
    leftId: left?.id ?? null,
    rightId: right?.id ?? null,
  };
}

/** The menu's top-left corner: at the pointer, kept 8 px inside the window. */
export function offlineMenuPlace(
  at: { x: number; y: number },
  win: { width: number; height: number },
  menuHeight: number,
): { left: number; top: number } {
  return {
    left: Math.max(WINDOW_EDGE, Math.min(at.x, win.width - OFFLINE_MENU_WIDTH - WINDOW_EDGE)),
    top: Math.max(WINDOW_EDGE, Math.min(at.y, win.height - menuHeight - WINDOW_EDGE)),
  };
}

/** The next enabled item from `from` in direction `step`, wrapping around; -1 when none is enabled. */
export function nextEnabled(enabled: readonly boolean[], from: number, step: 1 | -1): number {
  const n = enabled.length;
  for (let k = 1; k <= n; k += 1) {
    const i = (((from + step * k) % n) + n) % n;
    if (enabled[i]) return i;
  }
  return -1;
}
