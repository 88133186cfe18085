// Builders for layout tests: slots on a Monday-first week of March 2024.

import type { Slot } from "../../transport/records";
import type { Assignee, TeamHolidays } from "../../transport/records";
import { NO_HOLIDAYS } from "../axis/holidays";
import type { Calendar } from "./calendar";
import { makeCalendar } from "./calendarValue";

export const H = 3_600_000;
export const at = (text: string) => Date.parse(`2024-03-${text}:00Z`);

/** slot("a", "04T09:00", 2) is a 2-hour pending slot on Monday 4 March at 09:00. */
export function slot(id: string, start: string, hours: number, extra: Partial<Slot> = {}): Slot {
  const s = at(start);
  const d = hours * H;
  return {
    id,
    assigneeId: "p1",
    rowId: "row-p1",
    sortOrder: 0,
    status: "pending",
    title: id,
    description: "",
    durationMs: d,
    startAt: new Date(s).toISOString(),
    endAt: new Date(s + d).toISOString(),
    asanaGid: "",
    deadlineAt: "",
    asanaPath: "",
    locked: false,
    asanaDue: "",
    partOf: "",
    delta: "",
    estimate: false,
    missed: 0,
    duePrev: "",
    ...extra,
  };
}

export const offline = (id: string, start: string, hours: number) =>
  slot(id, start, hours, { status: "blocked", delta: "evening", title: "Offline" });

/** Row as compact text: "id start-end" per slot, times as DDTHH:MM. */
export function dump(row: readonly Slot[]): string[] {
  const t = (iso: string) => iso.slice(8, 16);
  return row.map((s) => `${s.id}${s.partOf ? `<${s.partOf}` : ""} ${t(s.startAt)}-${t(s.endAt)}`);
}

/** Holidays on every date (for the step bounds) or on the given March dates. */
export const holidaysOn = (days: number[] | "every"): TeamHolidays => ({
  mode: "none",
  ranges: days === "every" ? [[1, 1, 12, 31]] : days.map((d) => [3, d, 3, d] as [number, number, number, number]),
  workers: [],
});

/** A calendar for layout tests: weekends off, no holidays, Madrid, the given people's day starts and zones. */
export function testCalendar(
  change: {
    people?: readonly Pick<Assignee, "id" | "timeZone" | "dayAnchors">[];
    holidays?: TeamHolidays;
    workWeekends?: boolean;
    openHoles?: readonly string[];
    zone?: string;
  } = {},
): Calendar {
  return makeCalendar(
    change.people ?? [],
    { workWeekends: change.workWeekends ?? false, holidays: change.holidays ?? NO_HOLIDAYS, zone: change.zone ?? "Europe/Madrid" },
    change.openHoles ?? [],
  );
}
