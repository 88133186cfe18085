// Team holidays: who is off on which dates, and the shading of days off.

import type { TeamHolidays } from "../../transport/records";
import { MONTHS } from "../../clock/formats";
import { DAY_MS } from "../layout/constants";

export const NO_HOLIDAYS: TeamHolidays = { mode: "none", ranges: [], workers: [] };

const dateKey = (day: number) => {
  const d = new Date(day);
  return (d.getUTCMonth() + 1) * 100 + d.getUTCDate();
};

/** Whether a zoned day lies in one of the ranges; a range past New Year wraps. */
export function inHolidayRange(holidays: TeamHolidays, day: number): boolean {
  const key = dateKey(day);
  return holidays.ranges.some(([m1, d1, m2, d2]) => {
    const start = m1 * 100 + d1;
    const end = m2 * 100 + d2;
    return start <= end ? key >= start && key <= end : key >= start || key <= end;
  });
}

/** The day is a team holiday for the person (the rule the client scheduler uses). */
export function isTeamHoliday(holidays: TeamHolidays, personId: string, day: number): boolean {
  if (holidays.mode === "everyone") return false;
  if (holidays.mode === "some" && holidays.workers.includes(personId)) return false;
  return inHolidayRange(holidays, day);
}

export function holidayTitle(holidays: TeamHolidays, day: number): string | null {
  return holidays.mode !== "everyone" && inHolidayRange(holidays, day) ? "Holiday" : null;
}

export interface DayOffSpan {
  kind: "weekend" | "holiday";
  title: "Weekend" | "Holiday";
  startMs: number;
  endMs: number;
}

/** Runs of weekend or holiday days between from and to (whole days). */
export function dayOffSpans(
  from: number,
  to: number,
  titleOf: (day: number) => string | null,
  weekendsCount: boolean,
): DayOffSpan[] {
  const spans: DayOffSpan[] = [];
  for (let day = Math.floor(from / DAY_MS) * DAY_MS; day <= to; day += DAY_MS) {
    const weekday = new Date(day).getUTCDay();
    const kind = titleOf(day) ? "holiday" : weekendsCount && (weekday === 0 || weekday === 6) ? "weekend" : null;
    if (!kind) continue;
    const last = spans[spans.length - 1];
    if (last && last.kind === kind && last.endMs === day) last.endMs = day + DAY_MS;
    else spans.push({ kind, title: kind === "holiday" ? "Holiday" : "Weekend", startMs: day, endMs: day + DAY_MS });
  }
  return spans;
}

export function rangeText([m1, d1, m2, d2]: readonly [number, number, number, number]): string {
  const one = (m: number, d: number) => `${MONTHS[m - 1] ?? ""} ${d}`;
  return m1 === m2 && d1 === d2 ? one(m1, d1) : `${one(m1, d1)} - ${one(m2, d2)}`;
}

/** "24/12", "1.1" or "3 - 05": day then month; valid in a leap year. */
export function parseRangeDay(text: string): [month: number, day: number] | null {
  const m = /^\s*(\d{1,2})\s*[/.-]\s*(\d{1,2})\s*$/.exec(text);
  if (!m) return null;
  const day = Number(m[1]);
  const month = Number(m[2]);
  if (month < 1 || month > 12 || day < 1) return null;
  const days = new Date(Date.UTC(2024, month, 0)).getUTCDate();
  return day <= days ? [month, day] : null;
}
