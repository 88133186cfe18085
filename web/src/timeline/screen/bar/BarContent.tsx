// What a bar shows inside its body when there is room: its marks, its
// label, its status badge and how often its task was missed.

import type { Slot } from "../../../transport/records";
import { badgeClass, slotLabel, type ColourFamily } from "../../../theme/statusStyle";
import { LateMark, LockMark } from "./BarMarks";

/** A late or lock mark and the gap after it. */
const MARK_ROOM_PX = 14 + 4;

/** How a body lays out its content: the marks, the label and the badges in a row. */
export const CONTENT_BOX = "flex min-w-0 items-center font-manrope";

export function BarContent({
  slot,
  family,
  label,
  late,
  offline,
  missedDays,
}: {
  slot: Slot;
  family: ColourFamily;
  label: string;
  late: boolean;
  offline: boolean;
  missedDays?: string[];
}) {
  // The marks keep their room beside the label, so the label never wraps
  // away from them (see `.qv-bar-label`).
  const marks = (late ? 1 : 0) + (slot.locked ? 1 : 0);
  return (
    <>
      {late && <LateMark />}
      {slot.locked && <LockMark />}
      <span
        className="qv-bar-label truncate text-[16px] leading-5 font-normal"
        // A narrow bar cuts its title: the whole of it is the label's tooltip.
        title={label || undefined}
        style={{
          color: offline ? "var(--qv-cap-delta-text)" : "var(--qv-FFFFFF)",
          maxWidth: marks > 0 ? `calc(100% - ${marks * MARK_ROOM_PX}px)` : undefined,
        }}
      >
        {label}
      </span>
      {!offline && (
        <span className={`qv-bar-badge ${badgeClass(family)}`}>
          {slotLabel(slot)}
        </span>
      )}
      {missedDays && missedDays.length > 0 && (
        <span className={`qv-bar-badge ${badgeClass("late")}`} title={`Overdue: missed on ${missedDays.join(", ")}`}>
          Missed ×{missedDays.length}
        </span>
      )}
    </>
  );
}
