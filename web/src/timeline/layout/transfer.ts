// Handing a task to another person: which parts leave, and which records of
// work done or missed stay with the giving person.

import type { Slot } from "../../transport/records";
import { effectiveLength, isActiveStatus, isOffline, startOf, taskIdOf, withSpan } from "./slotPredicates";
import { slotDeadline } from "../../transport/records";

export interface Transfer {
  leaving: string[];
  done: Slot[];
  cancelled: Slot[];
  remainingMs: number;
}

const ONE_HOUR = 3_600_000;

export function transferTask(personSlots: readonly Slot[], slot: Slot, now: number): Transfer {
  const task = taskIdOf(slot);
  const parts = personSlots.filter(
    (s) =>
      !isOffline(s) &&
      isActiveStatus(s.status) &&
      (s.id === slot.id || taskIdOf(s) === task || (slot.asanaGid !== "" && s.asanaGid === slot.asanaGid)),
  );
  if (!parts.some((s) => s.id === slot.id)) parts.push(slot);
  parts.sort((a, b) => startOf(a) - startOf(b));

  const out: Transfer = { leaving: [], done: [], cancelled: [], remainingMs: 0 };
  let remaining = 0;
  for (const part of parts) {
    out.leaving.push(part.id);
    const s = startOf(part);
    const length = effectiveLength(part);
    const e = s + length;
    const parsed = part.deadlineAt ? slotDeadline(part) : Infinity;
    const deadline = Number.isFinite(parsed) ? parsed : Infinity;
    if ((part.status === "pending" || part.status === "return") && e <= now && deadline <= now) {
      out.cancelled.push({ ...part, id: `${part.id}-missed-${s}`, status: "missed", missed: 0, locked: false, partOf: "" });
      remaining += length;
    } else if (part.status === "started" && s < now) {
      const stop = Math.min(e, now);
      out.done.push({ ...withSpan(part, s, stop - s), id: `${part.id}-done-${s}`, status: "done", locked: false, partOf: "" });
      remaining += Math.max(0, e - stop);
    } else {
      remaining += length;
    }
  }
  out.remainingMs = remaining > 0 ? remaining : ONE_HOUR;
  return out;
}
