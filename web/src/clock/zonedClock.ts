// Zoned milliseconds: the wall clock of a time zone written as if it were
// UTC. The page and the back end both count "now" and "today" this way, in
// the app zone. Which zone that is belongs to the timeline's calendar (the
// store holds it); every function here is told the zone it reads. This is
// the one place where a real instant becomes a zoned one and back.

import { utc, utcNow, zoned, type UtcMs, type ZonedMs } from "../transport/times";

export const DAY_MS = 86_400_000;
export const DEFAULT_ZONE = "Europe/Madrid";

const formatters = new Map<string, Intl.DateTimeFormat>();

function formatterFor(zone: string): Intl.DateTimeFormat {
  let f = formatters.get(zone);
  if (f) return f;
  try {
    f = new Intl.DateTimeFormat("en-US", {
      timeZone: zone,
      hourCycle: "h23",
      year: "numeric",
      month: "numeric",
      day: "numeric",
      hour: "numeric",
      minute: "numeric",
      second: "numeric",
    });
  } catch {
    // An unknown zone reads as UTC; it gets no cache entry of its own.
    return formatterFor("UTC");
  }
  formatters.set(zone, f);
  return f;
}

/** Whether the formatter cache holds an entry for the zone (tests use it). */
export function hasCachedFormatter(zone: string): boolean {
  return formatters.has(zone);
}

// The zone's offset is read once per quarter hour of real time and zone: a
// formatter call costs far more than the rest of the page's work per bar.
// Where the offsets at the two ends of a quarter differ (a change of offset
// falls inside it), every instant of it is read directly.
const QUARTER_MS = 900_000;
const offsets = new Map<string, number | null>();
const OFFSET_CACHE_LIMIT = 4096;

function offsetAt(instant: number, zone: string): number {
  return readZoned(instant, zone) - instant;
}

/** Zoned ms of a real instant in the zone. */
export function zonedMs(instant: UtcMs, zone: string): ZonedMs {
  return zoned(zonedReading(instant, zone));
}

function zonedReading(instant: number, zone: string): number {
  if (!Number.isFinite(instant)) return readZoned(instant, zone);
  const quarter = Math.floor(instant / QUARTER_MS);
  const key = `${zone}|${quarter}`;
  let offset = offsets.get(key);
  if (offset === undefined) {
    const start = quarter * QUARTER_MS;
    const a = offsetAt(start, zone);
    const b = offsetAt(start + QUARTER_MS - 1000, zone);
    offset = a === b ? a : null;
    if (offsets.size >= OFFSET_CACHE_LIMIT) offsets.clear();
    offsets.set(key, offset);
  }
  return offset === null ? readZoned(instant, zone) : instant + offset;
}

function readZoned(instant: number, zone: string): number {
  const parts = formatterFor(zone).formatToParts(new Date(instant));
  const field = (type: string) => {
    const p = parts.find((x) => x.type === type);
    return p ? Number(p.value) : 0;
  };
  const wall = Date.UTC(
    field("year"),
    field("month") - 1,
    field("day"),
    field("hour") % 24,
    field("minute"),
    field("second"),
  );
  return wall + (((instant % 1000) + 1000) % 1000);
}

/** The real instant whose zoned reading is the given value. */
export function realMs(wall: ZonedMs, zone: string): UtcMs {
  const a = wall - (zonedReading(wall, zone) - wall);
  const b = wall - (zonedReading(a, zone) - a);
  return utc(Math.min(a, b));
}

/** Zoned midnight that starts the zone's day of an instant. */
export function zonedDayStart(zone: string, instant: UtcMs = utcNow()): ZonedMs {
  return zoned(Math.floor(zonedMs(instant, zone) / DAY_MS) * DAY_MS);
}

/** The current instant in the zone's zoned ms, rounded: what every `nowMs` carries. */
export function zonedNow(zone: string): ZonedMs {
  return zoned(Math.round(zonedMs(utcNow(), zone)));
}
