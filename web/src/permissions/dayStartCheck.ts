// Why the profile editor refuses a new day start for a day d (a zoned
// midnight) at an offset after midnight, or null when it may be saved.

import { dayStartOf, personToAppMs, type Calendar } from "../timeline/layout/calendar";
import { DAY_MS } from "../timeline/layout/constants";
import { dayMidnight } from "../timeline/layout/slotPredicates";

const two = (n: number) => String(n).padStart(2, "0");

/** HH:MM of a time of day, 24-hour, two digits each. */
export function clockText(ms: number): string {
  const minutes = Math.floor((((ms % DAY_MS) + DAY_MS) % DAY_MS) / 60_000);
  return `${two(Math.floor(minutes / 60))}:${two(minutes % 60)}`;
}

export function dayStartBlockReason(cal: Calendar, personId: string, day: number, offsetMs: number, now: number): string | null {
  if (day < dayMidnight(now)) return "Choose today or a later day";
  const started = dayStartOf(cal, personId, day);
  if (started <= now) {
    return `That workday has already started (at ${clockText(started)}): its start is in the past and can't change. Choose a later day`;
  }
  if (personToAppMs(cal, personId, day + offsetMs) <= now) {
    return `${clockText(offsetMs)} on that day has already passed: choose a later time or a later day`;
  }
  return null;
}
