// The time part of the profile editor for a person the viewer manages: the
// person's zone and day starts from the snapshot, the day-start check, and a
// queued save of the zone and then the day start.

import { dayStartBlockReason } from "../permissions/dayStartCheck";
import type { EditAction } from "../timeline/edits/editActions";
import type { EditRunner } from "../timeline/edits/editRunner";
import { dayStartOffset, type Calendar } from "../timeline/layout/calendar";
import { DAY_MS } from "../timeline/layout/constants";
import { dayMidnight } from "../timeline/layout/slotPredicates";
import type { Assignee } from "../transport/records";
import type { ProfileZone } from "./profileSave";
import { runForDialog } from "./peopleSaves";

export interface ProfileZoneSource {
  person: Assignee;
  appZone: string;
  calendar: () => Calendar;
  now: () => number;
  viewer: { id: string; generalAdmin: boolean };
  runner: Pick<EditRunner, "run">;
}

export function personZoneSave(
  personId: string,
  zone: string,
  dayStart: { fromDay: number; offsetMs: number } | null,
  viewer: { id: string; generalAdmin: boolean },
): EditAction {
  return {
    name: "person-zone",
    queued: true,
    async perform(ports) {
      await ports.commit(() => ports.api.setAssigneeTimeZone(personId, zone, viewer.id, viewer.generalAdmin));
      if (dayStart) {
        await ports.commit(() =>
          ports.api.setAssigneeDayStart(personId, dayStart.fromDay, dayStart.offsetMs / 60_000, viewer.id, viewer.generalAdmin),
        );
      }
      return [];
    },
  };
}

export function profileZoneOf({ person, appZone, calendar, now, viewer, runner }: ProfileZoneSource): ProfileZone {
  const tomorrow = dayMidnight(now()) + DAY_MS;
  return {
    current: person.timeZone.trim(),
    base: appZone,
    dayStart: dayStartOffset(person.dayAnchors, tomorrow),
    dayStartAt: (day) => dayStartOffset(person.dayAnchors, day),
    blockReason: (day, offsetMs) => dayStartBlockReason(calendar(), person.id, day, offsetMs, now()),
    onSave: (zone, dayStart) => runForDialog(runner, personZoneSave(person.id, zone, dayStart, viewer)),
  };
}
