// The status strip's small texts and colours.

import type { SlotStatus } from "../transport/records";

export const PANE_DOT_COLOURS: Record<SlotStatus, string> = {
  pending: "var(--qv-4F556D)",
  return: "#FFC247",
  started: "#00A49D",
  done: "#52CC00",
  blocked: "#9550CE",
  reserved: "var(--qv-3D4657)",
  missed: "#4B526C",
};

/** A length as "<h>h <m>m", "<h>h" or "<m>m", from whole minutes. */
export function lengthLabel(ms: number): string {
  const minutes = Math.max(0, Math.round(ms / 60_000));
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  if (h > 0 && m > 0) return `${h}h ${m}m`;
  if (h > 0) return `${h}h`;
  return `${m}m`;
}

/** The lengths the strip's length menu offers, in minutes. */
export const LENGTH_CHOICES_MIN = [15, 30, 45, 60, 90, 120, 150, 180, 240, 300, 360, 480, 600, 720, 960] as const;

/** The statuses an admin may set from the pane, by the slot's status. */
export function adminStatusChoices(status: SlotStatus): SlotStatus[] {
  switch (status) {
    case "pending":
      return ["started", "return"];
    case "return":
      return ["pending", "started"];
    case "done":
      return ["pending", "return"];
    default:
      return [];
  }
}

/**
 * The slot's own new length when the task's length is chosen without a
 * task-length action: the difference goes to this piece, never below 15 minutes.
 */
export function patchedDuration(durationMs: number, currentMs: number, chosenMs: number): number {
  return Math.max(900_000, durationMs + chosenMs - currentMs);
}
