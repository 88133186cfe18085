// Each person's working-time calendar: day windows shifted by personal day
// starts and time zones, weekends and team holidays.

import type { Assignee, DayAnchor, Slot } from "../../transport/records";
import { currentZone, realMs, zonedMs } from "../../clock/zonedClock";
import { CALENDAR_STEPS, DAY_MS } from "./constants";
import { dayMidnight } from "./slotPredicates";

export type HolidayRule = (dayMidnight: number, personId: string) => boolean;

let workWeekends = false;
let holidayRule: HolidayRule | null = null;
let anchorsByPerson = new Map<string, DayAnchor[]>();
let zoneByPerson = new Map<string, string>();

export function setWorkWeekends(flag: boolean): void {
  workWeekends = flag;
}

export function setHolidayRule(rule: HolidayRule | null): void {
  holidayRule = rule;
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

/** Replaces the day-start histories and zones with those of the snapshot's people. */
export function loadPeopleCalendars(assignees: readonly Pick<Assignee, "id" | "timeZone" | "dayAnchors">[]): void {
  const { anchors, zones } = peopleCalendars(assignees);
  anchorsByPerson = anchors;
  zoneByPerson = zones;
}

/** Replaces the day-start histories and zones (sorted histories) of the people. */
export function setPeopleCalendars(anchors: ReadonlyMap<string, DayAnchor[]>, zones: ReadonlyMap<string, string>): void {
  anchorsByPerson = new Map(anchors);
  zoneByPerson = new Map(zones);
}

export function isDayOff(midnight: number, personId: string = ""): boolean {
  const weekday = new Date(midnight).getUTCDay();
  if (!workWeekends && (weekday === 0 || weekday === 6)) return true;
  return holidayRule ? holidayRule(midnight, personId) : false;
}

export function personToAppMs(personId: string, t: number): number {
  const zone = zoneByPerson.get(personId);
  return zone ? zonedMs(realMs(t, zone), currentZone()) : t;
}

export function appToPersonMs(personId: string, t: number): number {
  const zone = zoneByPerson.get(personId);
  return zone ? zonedMs(realMs(t, currentZone()), zone) : t;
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

export function dayStartOf(personId: string, midnight: number): number {
  const anchors = anchorsByPerson.get(personId);
  if (!anchors || anchors.length === 0 || anchors[0]![0] > midnight) return midnight;
  return personToAppMs(personId, midnight + anchorOffset(anchors, midnight));
}

export interface DayWindow {
  midnight: number;
  start: number;
  next: number;
}

export function dayWindow(personId: string, t: number): DayWindow {
  const n = dayMidnight(t);
  const plain = { midnight: n, start: n, next: n + DAY_MS };
  if (!anchorsByPerson.has(personId)) return plain;
  for (let k = -2; k <= 2; k++) {
    const r = n + k * DAY_MS;
    const start = dayStartOf(personId, r);
    const next = dayStartOf(personId, r + DAY_MS);
    if (start <= t && t < next) return { midnight: r, start, next };
  }
  return plain;
}

export function dayBounds(personId: string, t: number): [start: number, next: number] {
  const w = dayWindow(personId, t);
  return [w.start, w.next];
}

export function isDayOffAt(personId: string, t: number): boolean {
  return isDayOff(dayWindow(personId, t).midnight, personId);
}

export function nextDayStart(personId: string, t: number): number {
  return dayWindow(personId, t).next;
}

/** Start of the first day-off window after the one holding `from`, before `to`. */
export function firstDayOffStart(personId: string, from: number, to: number): number | null {
  let r = nextDayStart(personId, from);
  for (let step = 0; step < CALENDAR_STEPS; step++) {
    if (r >= to) return null;
    if (isDayOffAt(personId, r)) return r;
    const next = nextDayStart(personId, r);
    if (next <= r) return null;
    r = next;
  }
  return null;
}

export function rowDayEnd(rowSlots: readonly Slot[], t: number): number {
  if (rowSlots.length === 0) return t + DAY_MS;
  return dayBounds(rowSlots[0]!.assigneeId, t)[1];
}
