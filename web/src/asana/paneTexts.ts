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
