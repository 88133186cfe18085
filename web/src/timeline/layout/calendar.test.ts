import { describe, expect, it } from "vitest";
import { anchorOffset, firstDayOffStart, personToAppMs } from "./calendar";
import { DAY_MS } from "./constants";
import { at, H, holidaysOn, testCalendar } from "./testSlots";

const person = (id: string, timeZone: string, dayAnchors: [number, number][]) => ({ id, timeZone, dayAnchors });

// The app zone is Madrid's.
const cal = testCalendar();

// Which working day holds an instant (dayWindow, isDayOffAt) is checked from
// the shared layout cases (cases/days.json), against the engine too.

describe("day-start arithmetic", () => {
  it("a negative offset wraps into the day", () => {
    expect(anchorOffset([[0, -H]], 5)).toBe(23 * H);
  });

  it("a personal zone's wall clock converts into the app zone", () => {
    const cal = testCalendar({ people: [person("p1", "Europe/London", [[0, 9 * H]])] });
    // 09:00 in London is 10:00 in Madrid in March before the change of clocks.
    expect(personToAppMs(cal, "p1", at("04T09:00"))).toBe(at("04T10:00"));
  });
});

describe("firstDayOffStart", () => {
  it("finds the next weekend day start after the window of from, before to", () => {
    expect(firstDayOffStart(cal, "p1", at("07T10:00"), at("11T00:00"))).toBe(at("09T00:00"));
    expect(firstDayOffStart(cal, "p1", at("07T10:00"), at("09T00:00"))).toBeNull();
  });

  it("knows holidays from the calendar", () => {
    const cal = testCalendar({ holidays: holidaysOn([5]) });
    expect(firstDayOffStart(cal, "p1", at("04T10:00"), at("08T00:00"))).toBe(at("05T00:00"));
  });

  it("stops within its step bound when every day is off", () => {
    const cal = testCalendar({ holidays: holidaysOn("every") });
    expect(firstDayOffStart(cal, "p1", at("04T10:00"), at("04T10:00") + 20_000 * DAY_MS)).toBe(at("05T00:00"));
  });
});
