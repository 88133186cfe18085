// How a slot's status looks: its label, colour family, bar and badge styles.

import type { Slot, SlotStatus } from "../transport/records";
import { slotDeadline, slotEnd } from "../transport/records";

export type ColourFamily = "pending" | "started" | "done" | "blocked" | "reserved" | "return" | "late" | "delta";

export const STATUS_DISPLAY: Record<SlotStatus, { name: string; family: ColourFamily }> = {
  pending: { name: "Pending", family: "pending" },
  return: { name: "Return", family: "return" },
  started: { name: "Started", family: "started" },
  done: { name: "Done", family: "done" },
  blocked: { name: "Off-duty", family: "blocked" },
  reserved: { name: "Reserved", family: "reserved" },
  missed: { name: "Missed", family: "late" },
};

const isSystem = (slot: Pick<Slot, "delta">) => slot.delta != null && slot.delta !== "";

export function isOpenStatus(status: string): boolean {
  return status === "pending" || status === "return" || status === "started";
}

export function slotLabel(slot: Pick<Slot, "delta" | "estimate" | "status">): string {
  if (isSystem(slot)) return "Offline";
  if (slot.estimate && (slot.status === "pending" || slot.status === "return")) return "Estimate";
  return STATUS_DISPLAY[slot.status]?.name ?? slot.status;
}

/** Open, with a deadline, and ending after it. */
export function isLate(slot: Pick<Slot, "status" | "deadlineAt" | "endAt">): boolean {
  if (!isOpenStatus(slot.status) || !slot.deadlineAt) return false;
  const end = slotEnd(slot);
  const deadline = slotDeadline(slot);
  return Number.isFinite(end) && Number.isFinite(deadline) && end > deadline;
}

export function colourFamily(slot: Pick<Slot, "delta" | "status" | "deadlineAt" | "endAt">, late = isLate(slot)): ColourFamily {
  if (isSystem(slot)) return "delta";
  if (late && isOpenStatus(slot.status)) return "late";
  return STATUS_DISPLAY[slot.status]?.family ?? "pending";
}

export const BAR_HEIGHT = 32;

/**
 * The class names of a bar body's colours (statusClasses.css): its family's
 * fill and stroke, the stroke in the hover colour when `highlighted`.
 */
export function barColourClass(family: ColourFamily, highlighted: boolean): string {
  return highlighted ? `qv-bar-${family} qv-bar-lit` : `qv-bar-${family}`;
}

const SMALL_BADGE: ReadonlySet<ColourFamily> = new Set(["blocked", "delta"]);

/** The class names of a status badge (statusClasses.css): Off-duty and Offline badges are the small ones. */
export function badgeClass(family: ColourFamily): string {
  return SMALL_BADGE.has(family) ? `qv-badge qv-badge-small qv-badge-${family}` : `qv-badge qv-badge-${family}`;
}

/** The glow of highlighted bars, scaled by intensity k. */
export function glowShadow(k: number): string | undefined {
  if (!(k > 0)) return undefined;
  return `0 0 0 1px rgba(0, 199, 190, ${0.22 * k}), 0 0 14px rgba(0, 199, 190, ${0.18 * k})`;
}
