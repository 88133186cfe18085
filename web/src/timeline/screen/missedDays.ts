import type { Slot } from "../../transport/records";
import { formatDate } from "../../clock/formats";
import { slotStart } from "../../transport/records";

/** Days on which the same task (same Asana task, or same title) was missed in this row. */
export function missedDaysOf(slot: Slot, trainSlots: readonly Slot[]): string[] | undefined {
  if (slot.status === "missed" || slot.status === "done" || slot.delta) return undefined;
  const same = (s: Slot) => (slot.asanaGid ? s.asanaGid === slot.asanaGid : s.title === slot.title);
  const labels: string[] = [];
  for (const s of trainSlots) {
    if (s.status !== "missed" || !same(s)) continue;
    const label = formatDate(slotStart(s));
    if (!labels.includes(label)) labels.push(label);
  }
  return labels.length > 0 ? labels : undefined;
}
