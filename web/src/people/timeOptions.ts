// The 96 quarter hours of a day as options of the time picker, each found by
// its 24-hour text, the text without its colon, or the 12-hour forms
// ("13:30", "1330", "1:30 pm", "1 pm").

import { formatMinutes, type TimeFormat } from "../clock/formats";

export interface TimeOption {
  value: string;
  label: string;
  search: string;
}

const DAY_MINUTES = 1440;
const two = (n: number) => String(n).padStart(2, "0");

/** "HH:MM" of minutes after midnight. */
export function minutesText(minutes: number): string {
  const m = ((Math.round(minutes) % DAY_MINUTES) + DAY_MINUTES) % DAY_MINUTES;
  return `${two(Math.floor(m / 60))}:${two(m % 60)}`;
}

/** Minutes after midnight of an "HH:MM" text, or null when it does not read as one. */
export function readClock(text: string): number | null {
  const m = /^(\d{1,2}):(\d{2})$/.exec(text.trim());
  if (!m) return null;
  const h = Number(m[1]);
  const min = Number(m[2]);
  if (h > 23 || min > 59) return null;
  return h * 60 + min;
}

/** The text moved to the quarter-hour grid (09:52 → 09:45, 23:53 → 00:00); an unreadable text is 00:00. */
export function snapToQuarter(text: string): string {
  const m = readClock(text);
  if (m == null) return "00:00";
  return minutesText(Math.floor(m / 60) * 60 + Math.round((m % 60) / 15) * 15);
}

export function timeOptions(format: TimeFormat): TimeOption[] {
  const out: TimeOption[] = [];
  for (let m = 0; m < DAY_MINUTES; m += 15) {
    const value = minutesText(m);
    const label = formatMinutes(m, format);
    const h = Math.floor(m / 60);
    const h12 = h % 12 === 0 ? 12 : h % 12;
    const half = h < 12 ? "am" : "pm";
    const search = [value, value.replace(":", ""), label, `${h12}:${two(m % 60)} ${half}`, `${h12} ${half}`].join(" ").toLowerCase();
    out.push({ value, label, search });
  }
  return out;
}

export function matchesTimeQuery(option: TimeOption, query: string): boolean {
  const q = query.trim().toLowerCase();
  return q === "" || option.search.includes(q);
}
