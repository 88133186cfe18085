// How a sub-row's bars stack. Offline bars lie under the others; the
// hovered one comes up so its handles can be reached, and the bars it then
// covers fade and let the pointer through.

import type { Slot } from "../../../transport/records";
import { spanOf } from "../../layout/slotPredicates";

export interface BarStand {
  /** Pinned where a drag over the row would drop it. */
  pinned: boolean;
  /** Showing a handle. */
  active: boolean;
  /** The Offline bar the row raised. */
  raised: boolean;
  offline: boolean;
}

/** A bar's stacking among its row's: a drop's pin, then a shown handle, the raised Offline, slots, Offline. */
export const barZ = (b: BarStand) => (b.pinned ? 5 : b.active ? 4 : b.raised ? 3 : b.offline ? 0 : 1);

/** Whether a slot's bar lies under the raised Offline span (an Offline itself never does). */
export function underRaised(slot: Slot, offline: boolean, raisedSpan: readonly [number, number] | null): boolean {
  if (offline || raisedSpan == null) return false;
  const [a, b] = spanOf(slot);
  return a < raisedSpan[1] && b > raisedSpan[0];
}
