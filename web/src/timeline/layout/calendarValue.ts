// The calendar as one value, derived from the snapshot and the settings.

import type { Assignee, DayAnchor, TeamHolidays } from "../../transport/records";
import { currentZone, setZone } from "../../clock/zonedClock";
import { isTeamHoliday, NO_HOLIDAYS } from "../axis/holidays";
import { peopleCalendars, setHolidayRule, setPeopleCalendars, setWorkWeekends } from "./calendar";
import { setOpenHoles } from "./holes";

/**
 * The calendar the page lays slots with, as one value: the team's settings
 * (weekends, holidays, the app zone) and each person's day starts and zone.
 * The timeline store derives it from the snapshot and the settings and is
 * the one place that installs it for the layout functions.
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

export interface CalendarSettings {
  workWeekends: boolean;
  holidays: TeamHolidays;
  zone: string;
}

export function makeCalendar(
  assignees: readonly Pick<Assignee, "id" | "timeZone" | "dayAnchors">[],
  settings: CalendarSettings,
  openHoles: readonly string[] = [],
): Calendar {
  const { anchors, zones } = peopleCalendars(assignees);
  return { ...settings, anchorsByPerson: anchors, zoneByPerson: zones, openHoles };
}

export const EMPTY_CALENDAR: Calendar = makeCalendar([], { workWeekends: false, holidays: NO_HOLIDAYS, zone: currentZone() });

/** Makes `calendar` the one the layout functions read. */
export function installCalendar(calendar: Calendar): void {
  setWorkWeekends(calendar.workWeekends);
  const holidays = calendar.holidays;
  setHolidayRule((day, person) => isTeamHoliday(holidays, person, day));
  setPeopleCalendars(calendar.anchorsByPerson, calendar.zoneByPerson);
  setOpenHoles(calendar.openHoles);
  if (calendar.zone !== currentZone()) setZone(calendar.zone);
}

