// The edge of the signed-in person's working day as the account panel shows
// it: the first day it can still change for (the day after the workday that
// holds now) and the start in force on that day.

import { formatDate } from "../clock/formats";
import { dayStartOffset, dayWindow, type Calendar } from "../timeline/layout/calendar";
import { DAY_MS } from "../timeline/layout/constants";
import type { DayAnchor } from "../transport/records";

const WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];

/** "Tue, Mar 5" of a zoned midnight. */
export function dayText(midnight: number): string {
  return `${WEEKDAYS[new Date(midnight).getUTCDay()]}, ${formatDate(midnight)}`;
}

export interface DayEdge {
  /** Zoned midnight of the first day a new edge applies from. */
  fromDay: number;
  /** The day start in force on that day, in whole minutes after midnight. */
  minutes: number;
}

export function dayEdgeOf(cal: Calendar, personId: string, anchors: readonly DayAnchor[], now: number): DayEdge {
  const fromDay = dayWindow(cal, personId, now).midnight + DAY_MS;
  return { fromDay, minutes: Math.floor(dayStartOffset(anchors, fromDay) / 60_000) };
}
