// Each person's working-time calendar: day windows shifted by personal day
// starts and time zones, weekends and team holidays.

import type { Assignee, DayAnchor, Slot, TeamHolidays } from "../../transport/records";
import { realMs, zonedMs } from "../../clock/zonedClock";
import { zoned } from "../../transport/times";
import { isTeamHoliday } from "../axis/holidays";
import { CALENDAR_STEPS, DAY_MS } from "./constants";
import { dayMidnight } from "./slotPredicates";

/**
 * The calendar the page lays slots with, as one value: the team's settings
 * (weekends, holidays, the app zone) and each person's day starts and zone.
 * The timeline store derives it from the snapshot and the settings; every
 * layout function that needs it takes it as its first argument.
 */
export interface Calendar {
  workWeekends: boolean;
  holidays: TeamHolidays;
  zone: string;
  anchorsByPerson: ReadonlyMap<string, DayAnchor[]>;
  zoneByPerson: ReadonlyMap<string, string>;
  /** The pieces after which the back end keeps a hole open. */
  openHoles: readonly string[];
}

/** The people's day-start histories (sorted) and personal zones, by person. */
export function peopleCalendars(assignees: readonly Pick<Assignee, "id" | "timeZone" | "dayAnchors">[]): {
  anchors: Map<string, DayAnchor[]>;
  zones: Map<string, string>;
} {
  const anchors = new Map<string, DayAnchor[]>();
  const zones = new Map<string, string>();
  for (const a of assignees) {
    if (a.dayAnchors && a.dayAnchors.length > 0) {
      anchors.set(a.id, [...a.dayAnchors].sort((x, y) => x[0] - y[0]));
    }
    const zone = (a.timeZone ?? "").trim();
    if (zone !== "") zones.set(a.id, zone);
  }
  return { anchors, zones };
}

export function isDayOff(cal: Calendar, midnight: number, personId: string = ""): boolean {
  const weekday = new Date(midnight).getUTCDay();
  if (!cal.workWeekends && (weekday === 0 || weekday === 6)) return true;
  return isTeamHoliday(cal.holidays, personId, midnight);
}

// A person's wall time in the app zone's, and back: both ends are zoned
// (the layout's arithmetic keeps them plain numbers), only the step between
// goes through the real instant.
export function personToAppMs(cal: Calendar, personId: string, t: number): number {
  const zone = cal.zoneByPerson.get(personId);
  return zone ? zonedMs(realMs(zoned(t), zone), cal.zone) : t;
}

export function appToPersonMs(cal: Calendar, personId: string, t: number): number {
  const zone = cal.zoneByPerson.get(personId);
  return zone ? zonedMs(realMs(zoned(t), cal.zone), zone) : t;
}

const wrapDay = (offset: number) => ((offset % DAY_MS) + DAY_MS) % DAY_MS;

/** Offset of the last anchor in force at t, within one day; 0 when none is. */
export function anchorOffset(sortedAnchors: readonly DayAnchor[], t: number): number {
  let found: number | null = null;
  for (const [from, offset] of sortedAnchors) {
    if (from <= t) found = offset;
    else break;
  }
  return found == null ? 0 : wrapDay(found);
}

export function dayStartOffset(anchors: readonly DayAnchor[] | null | undefined, t: number): number {
  if (!anchors || anchors.length === 0) return 0;
  return anchorOffset([...anchors].sort((a, b) => a[0] - b[0]), t);
}

export function dayStartOf(cal: Calendar, personId: string, midnight: number): number {
  const anchors = cal.anchorsByPerson.get(personId);
  if (!anchors || anchors.length === 0 || anchors[0]![0] > midnight) return midnight;
  return personToAppMs(cal, personId, midnight + anchorOffset(anchors, midnight));
}

export interface DayWindow {
  midnight: number;
  start: number;
  next: number;
}

export function dayWindow(cal: Calendar, personId: string, t: number): DayWindow {
  const n = dayMidnight(t);
  const plain = { midnight: n, start: n, next: n + DAY_MS };
  if (!cal.anchorsByPerson.has(personId)) return plain;
  for (let k = -2; k <= 2; k++) {
    const r = n + k * DAY_MS;
    const start = dayStartOf(cal, personId, r);
    const next = dayStartOf(cal, personId, r + DAY_MS);
    if (start <= t && t < next) return { midnight: r, start, next };
  }
  return plain;
}

export function dayBounds(cal: Calendar, personId: string, t: number): [start: number, next: number] {
  const w = dayWindow(cal, personId, t);
  return [w.start, w.next];
}

export function isDayOffAt(cal: Calendar, personId: string, t: number): boolean {
  return isDayOff(cal, dayWindow(cal, personId, t).midnight, personId);
}

export function nextDayStart(cal: Calendar, personId: string, t: number): number {
  return dayWindow(cal, personId, t).next;
}

/** Start of the first day-off window after the one holding `from`, before `to`. */
export function firstDayOffStart(cal: Calendar, personId: string, from: number, to: number): number | null {
  let r = nextDayStart(cal, personId, from);
  for (let step = 0; step < CALENDAR_STEPS; step++) {
    if (r >= to) return null;
    if (isDayOffAt(cal, personId, r)) return r;
    const next = nextDayStart(cal, personId, r);
    if (next <= r) return null;
    r = next;
  }
  return null;
}

export function rowDayEnd(cal: Calendar, rowSlots: readonly Slot[], t: number): number {
  if (rowSlots.length === 0) return t + DAY_MS;
  return dayBounds(cal, rowSlots[0]!.assigneeId, t)[1];
}
