// What a pull on a bar's handle asks for: the snapped instant an Offline
// edge moves to, or the snapped length a slot takes. Offline may shrink
// to nothing (it then goes); any other slot keeps at least one quantum.

import { QUANTUM_MS } from "../../layout/constants";
import { snapDuration } from "../../layout/slotPredicates";

/** The snap a resize follows: the view's, or the quantum when the view snaps to nothing. */
export const resizeStep = (snapMs: number) => (snapMs > 0 ? snapMs : QUANTUM_MS);

/** The instant an Offline edge at `edgeInstant`, pulled by `shiftMs`, moves to. */
export const edgeTarget = (edgeInstant: number, shiftMs: number, step: number) => Math.round((edgeInstant + shiftMs) / step) * step;

/** The length a bar of `startLength`, pulled by `shiftMs` at its right end, takes. */
export function resizedLength(startLength: number, shiftMs: number, step: number, offline: boolean): number {
  const wanted = startLength + shiftMs;
  return offline ? Math.max(0, Math.round(wanted / step) * step) : Math.max(QUANTUM_MS, snapDuration(wanted, step));
}
