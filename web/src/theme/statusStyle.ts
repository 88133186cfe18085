// How a slot's status looks: its label, colour family, bar and badge styles.

import type { CSSProperties } from "react";
import type { Slot, SlotStatus } from "../transport/records";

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
  const end = Date.parse(slot.endAt);
  const deadline = Date.parse(slot.deadlineAt);
  return Number.isFinite(end) && Number.isFinite(deadline) && end > deadline;
}

export function colourFamily(slot: Pick<Slot, "delta" | "status" | "deadlineAt" | "endAt">, late = isLate(slot)): ColourFamily {
  if (isSystem(slot)) return "delta";
  if (late && isOpenStatus(slot.status)) return "late";
  return STATUS_DISPLAY[slot.status]?.family ?? "pending";
}

const token = (family: ColourFamily, part: string) => `var(--qv-cap-${family}-${part})`;

export const BAR_HEIGHT = 32;

/** The colours of a bar's body: what differs between bars (the rest is the `.qv-bar-body` class). */
export function barColours(family: ColourFamily, highlighted: boolean): CSSProperties {
  const style: CSSProperties = {
    background: token(family, "fill"),
    border: `1.5px solid ${highlighted ? token(family, "hover") : token(family, "stroke")}`,
  };
  if (family === "reserved") {
    const line = "rgb(var(--qv-tint) / 0.16)";
    const stops = [15, 19, 23, 27, 31].map((y) => `linear-gradient(${line}, ${line}) 0 ${y}px / 100% 1px no-repeat`);
    style.background = `${stops.join(", ")}, ${token(family, "fill")}`;
  }
  return style;
}

const BADGE_STROKE: ReadonlySet<ColourFamily> = new Set(["pending", "reserved"]);
const SMALL_BADGE: ReadonlySet<ColourFamily> = new Set(["blocked", "delta"]);

export function badgeStyle(family: ColourFamily): CSSProperties {
  const small = SMALL_BADGE.has(family);
  return {
    background: token(family, "badge"),
    color: token(family, "badge-text"),
    border: BADGE_STROKE.has(family) ? `1px solid ${token(family, "badge-stroke")}` : "none",
    fontSize: small ? 12 : 14,
    lineHeight: small ? "16px" : "24px",
    fontWeight: 500,
    padding: small ? "4px 8px" : "0 8px",
    height: small ? undefined : 24,
    borderRadius: 99,
    whiteSpace: "nowrap",
    ...(small ? { backdropFilter: "blur(12px)" } : {}),
  };
}

/** The glow of highlighted bars, scaled by intensity k. */
export function glowShadow(k: number): string | undefined {
  if (!(k > 0)) return undefined;
  return `0 0 0 1px rgba(0, 199, 190, ${0.22 * k}), 0 0 14px rgba(0, 199, 190, ${0.18 * k})`;
}
