// Whether a preview changed anything worth sending.

import type { Slot } from "../../transport/records";
import { slotEnd, slotStart } from "../../transport/records";

const key = (s: Slot, withOrder: boolean) => `${s.id}|${slotStart(s)}|${slotEnd(s)}${withOrder ? `|${s.sortOrder}` : ""}`;

/** The same slots (by id) with the same starts and ends; with `withOrder`, the same sortOrder too. */
export function sameSpans(a: readonly Slot[], b: readonly Slot[], withOrder = false): boolean {
  if (a.length !== b.length) return false;
  const left = a.map((s) => key(s, withOrder)).sort();
  const right = b.map((s) => key(s, withOrder)).sort();
  return left.every((k, i) => k === right[i]);
}

/** Also compares lengths: a resize that keeps the end but changes the length counts. */
export function sameLayout(a: readonly Slot[], b: readonly Slot[]): boolean {
  if (!sameSpans(a, b)) return false;
  const len = new Map(a.map((s) => [s.id, s.durationMs]));
  return b.every((s) => len.get(s.id) === s.durationMs);
}
