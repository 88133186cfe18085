import { describe, expect, it } from "vitest";
import { at, H, testCalendar } from "../timeline/layout/testSlots";
import { dayStartBlockReason } from "./dayStartCheck";

// p1's days start at 06:00 from Monday 4 March on.
const cal = testCalendar({ people: [{ id: "p1", timeZone: "", dayAnchors: [[at("04T00:00"), 6 * H]] }] });

describe("dayStartBlockReason", () => {
  it.each([
    ["a day before today", "03T00:00", 8, "05T10:00", "Choose today or a later day"],
    ["today, whose day began at 06:00", "05T00:00", 8, "05T10:00", "That workday has already started (at 06:00): its start is in the past and can't change. Choose a later day"],
    ["a later day", "06T00:00", 8, "05T10:00", null],
  ])("%s", (_n, day, hours, now, expected) => {
    expect(dayStartBlockReason(cal, "p1", at(day), hours * H, at(now))).toBe(expected);
  });

  it("an offset already passed today is refused with its time", () => {
    expect(dayStartBlockReason(testCalendar(), "p2", at("05T00:00"), 9 * H + 30 * 60_000, at("05T10:00"))).toBe(
      "That workday has already started (at 00:00): its start is in the past and can't change. Choose a later day",
    );
    const p3 = testCalendar({ people: [{ id: "p3", timeZone: "", dayAnchors: [[at("01T00:00"), 12 * H]] }] });
    expect(dayStartBlockReason(p3, "p3", at("05T00:00"), 9 * H + 30 * 60_000, at("05T10:00"))).toBe(
      "09:30 on that day has already passed: choose a later time or a later day",
    );
  });
});
