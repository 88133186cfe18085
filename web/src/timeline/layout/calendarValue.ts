// The calendar as one value, derived from the snapshot and the settings.

import type { Assignee, DayAnchor, TeamHolidays } from "../../transport/records";
import { peopleCalendars, type Calendar } from "./calendar";

export type { Calendar } from "./calendar";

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


function sameAnchors(a: readonly DayAnchor[] | undefined, b: readonly DayAnchor[] | undefined): boolean {
  if (a === b) return true;
  if (!a || !b || a.length !== b.length) return false;
  return a.every((x, i) => x[0] === b[i]![0] && x[1] === b[i]![1]);
}

/**
 * Whether two calendars lay slots alike. The store keeps its calendar object
 * when a new snapshot changes none of it, so that rows drawn with it are not
 * drawn again.
 */
export function sameCalendar(a: Calendar, b: Calendar): boolean {
  if (a === b) return true;
  if (a.workWeekends !== b.workWeekends || a.holidays !== b.holidays || a.zone !== b.zone) return false;
  if (a.openHoles.length !== b.openHoles.length || a.openHoles.some((id, i) => id !== b.openHoles[i])) return false;
  if (a.zoneByPerson.size !== b.zoneByPerson.size || a.anchorsByPerson.size !== b.anchorsByPerson.size) return false;
  for (const [id, zone] of a.zoneByPerson) if (b.zoneByPerson.get(id) !== zone) return false;
  for (const [id, anchors] of a.anchorsByPerson) if (!sameAnchors(anchors, b.anchorsByPerson.get(id))) return false;
  return true;
}
