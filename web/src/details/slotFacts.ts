// Small facts the details card shows: statuses on offer, due dates and the
// task's total and share left.

import type { Slot, SlotStatus } from "../transport/records";
import { DAY_MS } from "../clock/zonedClock";
import { MONTHS } from "../clock/formats";
import { taskShareLeft } from "../theme/timeTexts";
import { isOffline, startOf, taskIdOf } from "../timeline/layout/slotPredicates";
import { slotDeadline, slotEnd } from "../transport/records";
import { zoned, zonedOfText, zonedText } from "../transport/times";

const ORDER: SlotStatus[] = ["pending", "return", "started", "done", "blocked", "reserved", "missed"];

/** The statuses the status list offers: never the current one, reserved or missed; none for a missed slot. */
export function statusChoices(slot: Pick<Slot, "status">): SlotStatus[] {
  if (slot.status === "missed") return [];
  return ORDER.filter((s) => s !== slot.status && s !== "reserved" && s !== "missed");
}

export function statusLabel(slot: Pick<Slot, "status" | "delta" | "estimate">, names: Record<SlotStatus, string>): string {
  if (isOffline(slot as Slot)) return "Offline";
  if (slot.estimate && (slot.status === "pending" || slot.status === "return")) return "Estimate";
  return names[slot.status];
}

export const STATUS_DOTS: Record<SlotStatus | "offline", string> = {
  pending: "var(--qv-4F556D)",
  return: "rgba(255, 194, 71, 0.48)",
  started: "rgba(0, 199, 190, 0.48)",
  done: "rgba(82, 204, 0, 0.48)",
  blocked: "#9550CE",
  reserved: "var(--qv-3D4657)",
  missed: "var(--qv-4B526C, #4b526c)",
  offline: "#8C8A8B",
};

/** Open, with a deadline, ending after it (both must parse). */
export function isLateSlot(slot: Pick<Slot, "status" | "deadlineAt" | "endAt">): boolean {
  if (!(slot.status === "pending" || slot.status === "return" || slot.status === "started") || !slot.deadlineAt) return false;
  const end = slotEnd(slot);
  const deadline = slotDeadline(slot);
  return Number.isFinite(end) && Number.isFinite(deadline) && end > deadline;
}

/** The day that ends at the deadline: a deadline at midnight belongs to the day before. */
export function deadlineDay(deadlineAt: string): number | null {
  const t = zonedOfText(deadlineAt);
  if (!deadlineAt || !Number.isFinite(t)) return null;
  return Math.floor((t - 1) / DAY_MS) * DAY_MS;
}

export function dayLabel(day: number): string {
  const d = new Date(day);
  return `${MONTHS[d.getUTCMonth()]} ${d.getUTCDate()}`;
}

/** Picking a day stores the midnight that ends it. */
export function deadlineForDay(day: number): string {
  return zonedText(zoned(day + DAY_MS));
}

/** The Asana due text: a day label for YYYY-MM-DD, month, day and 12-hour time for a moment. */
export function asanaDueLabel(text: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (m) return dayLabel(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])));
  const t = Date.parse(text);
  if (!Number.isFinite(t)) return text;
  return new Date(t).toLocaleString("en-US", { month: "short", day: "numeric", hour: "numeric", minute: "2-digit", hour12: true });
}

/** The task's total on the slot's row and the share of it still ahead of now. */
export function taskTimes(rowSlots: readonly Slot[], slot: Slot, now: number): { totalMs: number; percentLeft: number } {
  const task = taskIdOf(slot);
  const pieces = rowSlots.filter((s) => taskIdOf(s) === task).map((s) => ({ start: startOf(s), length: s.durationMs }));
  if (pieces.length === 0) pieces.push({ start: startOf(slot), length: slot.durationMs });
  return { totalMs: pieces.reduce((sum, p) => sum + p.length, 0), percentLeft: taskShareLeft(pieces, now) };
}
