// Texts that describe a slot's time and length.

import { DAY_MS, zonedMs } from "../clock/zonedClock";
import { formatDate, formatMinutes } from "../clock/formats";
import { zonedOfText, type UtcMs } from "../transport/times";

const MINUTE = 60_000;
const HOUR = 3_600_000;

// A zoned time as its wire text or as the number the caller already read.
const toMs = (t: number | string) => (typeof t === "number" ? t : zonedOfText(t));

export function hoursText(ms: number): string {
  const hours = Math.round((ms / HOUR) * 100) / 100;
  return hours === 1 ? "1 hour" : `${hours} hours`;
}

export function shortLength(ms: number): string {
  const total = Math.round(ms / MINUTE);
  const h = Math.floor(total / 60);
  const m = total % 60;
  if (h === 0) return `${m}m`;
  return m === 0 ? `${h}h` : `${h}h ${m}m`;
}

/** Time of day of an instant; exactly midnight reads as 24:00 when asked. */
function timeOfDay(t: number, midnightAsEnd: boolean): string {
  let minutes = Math.floor((((t % DAY_MS) + DAY_MS) % DAY_MS) / MINUTE);
  if (midnightAsEnd && minutes === 0) minutes = 1440;
  return formatMinutes(minutes);
}

export function endTimeText(endAt: number | string): string {
  const t = toMs(endAt);
  return Number.isFinite(t) ? timeOfDay(t, true) : "—";
}

/** "Today, 9:00"; an instant exactly at midnight counts as 24:00 of the day before. */
export function relativeDayTime(at: number | string, now: number): string {
  const t = toMs(at);
  if (!Number.isFinite(t)) return "—";
  const atMidnight = ((t % DAY_MS) + DAY_MS) % DAY_MS === 0;
  const dayOf = Math.floor((atMidnight ? t - 1 : t) / DAY_MS);
  const today = Math.floor(now / DAY_MS);
  const day =
    dayOf === today ? "Today" : dayOf === today + 1 ? "Tomorrow" : dayOf === today - 1 ? "Yesterday" : formatDate(dayOf * DAY_MS);
  return `${day}, ${timeOfDay(t, atMidnight)}`;
}

export function instantInZone(realInstant: UtcMs, zone: string): string {
  const z = zonedMs(realInstant, zone);
  return `${formatDate(z)}, ${timeOfDay(z, false)}`;
}

export function taskShareLeft(pieces: readonly { start: number; length: number }[], now: number): number {
  const total = pieces.reduce((sum, p) => sum + p.length, 0);
  if (!(total > 0)) return 0;
  const left = pieces.reduce((sum, p) => sum + Math.max(0, Math.min(p.length, p.start + p.length - Math.max(now, p.start))), 0);
  return Math.round((Math.min(left, total) / total) * 100);
}

export function spanShareLeft(start: number, end: number, now: number): number {
  if (!(end > start) || now >= end) return 0;
  if (now < start) return 100;
  return Math.round(((end - now) / (end - start)) * 100);
}
