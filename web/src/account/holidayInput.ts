// Reading a holiday typed as day and month ("24/12", "5.3", "2 - 1"), and the
// chip texts of the holidays editor.

import { MONTHS } from "../clock/formats";
import type { HolidayRange } from "../transport/records";

// Days of each month in a leap year, so 29/02 is a holiday date.
const MONTH_DAYS = [31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

export const BAD_DAY = "Write the day as DD/MM";

/** [month, day] of a "DD/MM" text (separator "/", "." or "-", blanks allowed), or null. */
export function readDayMonth(text: string): [month: number, day: number] | null {
  const m = /^\s*(\d{1,2})\s*[/.-]\s*(\d{1,2})\s*$/.exec(text);
  if (!m) return null;
  const day = Number(m[1]);
  const month = Number(m[2]);
  if (month < 1 || month > 12 || day < 1 || day > MONTH_DAYS[month - 1]!) return null;
  return [month, day];
}

/** The range of one day (To left out) or of From to To; a To before From runs over New Year. */
export function readHolidayRange(from: string, to: string | null): HolidayRange | string {
  const start = readDayMonth(from);
  const end = to == null ? start : readDayMonth(to);
  if (!start || !end) return BAD_DAY;
  return [start[0], start[1], end[0], end[1]];
}

const monthDay = (month: number, day: number) => `${MONTHS[month - 1] ?? "?"} ${day}`;

/** "Mar 5" for one day, "Dec 24 - Jan 2" for a range. */
export function holidayChipText([m1, d1, m2, d2]: HolidayRange): string {
  const start = monthDay(m1, d1);
  return m1 === m2 && d1 === d2 ? start : `${start} - ${monthDay(m2, d2)}`;
}
