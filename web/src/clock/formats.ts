// Display formats of times and dates.

import { safeStorage } from "../lib/storage";

export type TimeFormat = "24" | "12";
export type DateFormat = "western";

const TIME_KEY = "tidemarrow.timeFormat";
const DATE_KEY = "tidemarrow.dateFormat";

export const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

let timeFormat: TimeFormat = safeStorage.get(TIME_KEY) === "12" ? "12" : "24";
// The date format is written for later use but never read back.
let dateFormat: DateFormat = "western";

const listeners = new Set<() => void>();

export function formats(): { timeFormat: TimeFormat; dateFormat: DateFormat } {
  return { timeFormat, dateFormat };
}

export function setFormats(next: { timeFormat?: TimeFormat; dateFormat?: DateFormat }): void {
  if (next.timeFormat) timeFormat = next.timeFormat;
  if (next.dateFormat) dateFormat = next.dateFormat;
  safeStorage.set(TIME_KEY, timeFormat);
  safeStorage.set(DATE_KEY, dateFormat);
  listeners.forEach((l) => l());
}

/** Called whenever the formats change, so drawn labels can be recomputed. */
export function subscribeFormats(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function formatMinutes(minutes: number, format: TimeFormat = timeFormat): string {
  const t = Math.max(0, Math.floor(minutes));
  const h = Math.floor(t / 60);
  const mm = String(t % 60).padStart(2, "0");
  if (format === "24") return `${h}:${mm}`;
  const h12 = h % 12 === 0 ? 12 : h % 12;
  return `${h12}:${mm} ${h % 24 < 12 ? "AM" : "PM"}`;
}

export function formatMonthDay(monthIndex: number, day: number): string {
  return `${MONTHS[monthIndex] ?? ""} ${day}`;
}

/** Month and day of a zoned value, read as UTC fields. */
export function formatDate(zoned: number): string {
  const d = new Date(zoned);
  return formatMonthDay(d.getUTCMonth(), d.getUTCDate());
}
