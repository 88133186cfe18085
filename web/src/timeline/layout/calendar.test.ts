import { describe, expect, it } from "vitest";
import { anchorOffset, dayWindow, firstDayOffStart, isDayOffAt, personToAppMs } from "./calendar";
import { DAY_MS } from "./constants";
import { at, H, holidaysOn, testCalendar } from "./testSlots";

const person = (id: string, timeZone: string, dayAnchors: [number, number][]) => ({ id, timeZone, dayAnchors });

// The app zone is Madrid's.
const cal = testCalendar();

describe("day windows", () => {
  it("a person with a zone but no anchors has plain midnight-to-midnight days", () => {
    const cal = testCalendar({ people: [person("p1", "Asia/Tokyo", [])] });
    expect(dayWindow(cal, "p1", at("04T23:30"))).toEqual({ midnight: at("04T00:00"), start: at("04T00:00"), next: at("05T00:00") });
  });

  it("a negative offset wraps: the day of a date starts at 23:00 of that same date", () => {
    expect(anchorOffset([[0, -H]], 5)).toBe(23 * H);
    const cal = testCalendar({ people: [person("p1", "", [[0, -H]])] });
    expect(dayWindow(cal, "p1", at("05T12:00"))).toEqual({ midnight: at("04T00:00"), start: at("04T23:00"), next: at("05T23:00") });
  });

  it("anchors apply from their own day on; earlier days start at midnight", () => {
    const cal = testCalendar({ people: [person("p1", "", [[at("06T00:00"), 6 * H]])] });
    expect(dayWindow(cal, "p1", at("05T03:00")).start).toBe(at("05T00:00"));
    expect(dayWindow(cal, "p1", at("06T03:00"))).toEqual({ midnight: at("05T00:00"), start: at("05T00:00"), next: at("06T06:00") });
    expect(dayWindow(cal, "p1", at("06T07:00")).start).toBe(at("06T06:00"));
  });

  it("an hour after midnight before the day start belongs to the earlier working day", () => {
    const cal = testCalendar({ people: [person("p1", "", [[0, 6 * H]])] });
    // Monday 04:00 is still Sunday's working day: a day off.
    expect(isDayOffAt(cal, "p1", at("04T04:00"))).toBe(true);
    expect(isDayOffAt(cal, "p1", at("04T07:00"))).toBe(false);
  });

  it("a personal zone shifts the day start into the app zone", () => {
    const cal = testCalendar({ people: [person("p1", "Europe/London", [[0, 9 * H]])] });
    // 09:00 in London is 10:00 in Madrid in March before the change of clocks.
    expect(personToAppMs(cal, "p1", at("04T09:00"))).toBe(at("04T10:00"));
    expect(dayWindow(cal, "p1", at("04T12:00")).start).toBe(at("04T10:00"));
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
