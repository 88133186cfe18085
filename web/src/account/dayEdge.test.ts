import { describe, expect, it } from "vitest";
import { NO_HOLIDAYS } from "../timeline/axis/holidays";
import { makeCalendar } from "../timeline/layout/calendarValue";
import type { DayAnchor } from "../transport/records";
import { dayEdgeOf, dayText } from "./dayEdge";

const HOUR = 3_600_000;
const DEC = (day: number, hour = 0) => Date.UTC(2026, 11, day, hour);

function edgeAt(anchors: DayAnchor[], now: number) {
  const cal = makeCalendar([{ id: "p", timeZone: "", dayAnchors: anchors }], { workWeekends: false, holidays: NO_HOLIDAYS, zone: "Europe/Madrid" });
  const edge = dayEdgeOf(cal, "p", anchors, now);
  return { from: dayText(edge.fromDay), minutes: edge.minutes };
}

describe("dayEdgeOf", () => {
  it.each([
    ["no day start of their own", [], DEC(16, 15), { from: "Thu, Dec 17", minutes: 0 }],
    ["a start at 08:00, during the day", [[DEC(1), 8 * HOUR]], DEC(16, 15), { from: "Thu, Dec 17", minutes: 480 }],
    // Before 08:00 the workday of the 16th has not begun, but the night still belongs to the 15th's.
    ["a start at 08:00, early in the morning", [[DEC(1), 8 * HOUR]], DEC(16, 5), { from: "Wed, Dec 16", minutes: 480 }],
    ["a later start in force from the day shown", [[DEC(1), 8 * HOUR], [DEC(17), 9 * HOUR]], DEC(16, 15), { from: "Thu, Dec 17", minutes: 540 }],
  ] as const)("%s", (_name, anchors, now, expected) => {
    expect(edgeAt(anchors.map((a) => [...a] as DayAnchor), now)).toEqual(expected);
  });
});
