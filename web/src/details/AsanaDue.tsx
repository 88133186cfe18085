// The due date of a task from Asana, which is set there and not here: the
// day, a warning when the task ends after it, and the day before a change.

import { AlertTriangle, Calendar } from "lucide-react";
import type { Slot } from "../transport/records";
import { asanaDueLabel, dayLabel, deadlineDay } from "./slotFacts";

export function AsanaDue({ slot, late }: { slot: Slot; late: boolean }) {
  const day = deadlineDay(slot.deadlineAt);
  const label = slot.asanaDue ? asanaDueLabel(slot.asanaDue) : day != null ? dayLabel(day) : "No due date";
  const prev = slot.duePrev ? asanaDueLabel(slot.duePrev) : null;
  const title = `${late ? "Ends after the Asana due date" : "Due date in Asana"}${prev ? `\nDeadline changed in Asana: ${prev} → ${label}` : ""}`;
  return (
    <span className="flex items-center gap-2" title={title} style={{ color: late ? "#FFC247" : undefined }}>
      <Calendar size={16} />
      {label}
      {late && <AlertTriangle size={14} />}
      {prev && <s className="text-[12px] text-[var(--qv-9D9FBE)]">{prev}</s>}
    </span>
  );
}
