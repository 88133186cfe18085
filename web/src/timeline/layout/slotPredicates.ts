// Small pure facts about slots: spans, kinds and lengths.

import type { Slot, SlotStatus } from "../../transport/records";
import { DAY_MS, DEFAULT_PX_PER_DAY, QUANTUM_MS } from "./constants";
import type { Span } from "./span";
import { slotStart } from "../../transport/records";
import { zoned, zonedText } from "../../transport/times";


export function msToPx(ms: number, pxPerDay: number = DEFAULT_PX_PER_DAY): number {
  return (ms / DAY_MS) * pxPerDay;
}

export function pxToMs(px: number, pxPerDay: number = DEFAULT_PX_PER_DAY): number {
  return Math.round((px / pxPerDay) * DAY_MS);
}

/** A length rounded to whole steps, at least one step; half a step rounds up. */
export function snapDuration(ms: number, step: number = DAY_MS): number {
  return Math.max(1, Math.round(ms / step)) * step;
}

export function compareBySortOrder(a: Slot, b: Slot): number {
  return a.sortOrder - b.sortOrder || a.id.localeCompare(b.id);
}

export function taskIdOf(slot: Slot): string {
  return slot.partOf !== "" && slot.partOf != null ? slot.partOf : slot.id;
}

export function isOffline(slot: Slot): boolean {
  return slot.delta != null && slot.delta !== "";
}

export function effectiveLength(slot: Slot): number {
  const d = slot.durationMs;
  return Number.isFinite(d) && d >= QUANTUM_MS ? d : QUANTUM_MS;
}

export function startOf(slot: Slot): number {
  return slotStart(slot);
}

export function spanOf(slot: Slot): Span {
  const start = startOf(slot);
  return [start, start + effectiveLength(slot)];
}

export function spanEnd(slot: Slot): number {
  return startOf(slot) + effectiveLength(slot);
}

const iso = (ms: number): string => zonedText(zoned(ms));

/** A copy of the slot laid at start with the given length. */
export function withSpan(slot: Slot, start: number, length: number = effectiveLength(slot)): Slot {
  return { ...slot, durationMs: length, startAt: iso(start), endAt: iso(start + length) };
}

export function dayMidnight(ms: number): number {
  return Math.floor(ms / DAY_MS) * DAY_MS;
}

export function isActiveStatus(status: SlotStatus | string): boolean {
  return status === "pending" || status === "return" || status === "started";
}

export function isMovable(slot: Slot): boolean {
  return !slot.locked && isActiveStatus(slot.status);
}

export function isFixed(slot: Slot): boolean {
  return !isMovable(slot);
}

/** Fixed slots that cut placed pieces; done and missed ones are passed over whole. */
export function isObstacle(slot: Slot): boolean {
  return slot.locked || slot.status === "blocked" || slot.status === "reserved";
}

export function isGuarded(slot: Slot): boolean {
  return slot.locked || slot.status === "missed";
}

/** Before today and not running now; the running test uses the raw length. */
export function isPast(slot: Slot, now: number): boolean {
  const start = startOf(slot);
  return start < dayMidnight(now) && !(start <= now && now < start + slot.durationMs);
}

/** Whether an instant lies before today's midnight: no drop may lay work there. */
export function beforeToday(ms: number, now: number): boolean {
  return ms < dayMidnight(now);
}

/** The length a slot keeps when it is marked done now. */
export function doneLength(start: number, length: number, now: number): number {
  if (now >= start + length) return length;
  const elapsed = Math.ceil(Math.max(0, now - start) / QUANTUM_MS) * QUANTUM_MS;
  return Math.min(Math.max(elapsed, QUANTUM_MS), Math.max(length, QUANTUM_MS));
}
