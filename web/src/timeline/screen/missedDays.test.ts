import { describe, expect, it } from "vitest";
import { slot } from "../layout/testSlots";
import { missedDaysOf } from "./missedDays";

describe("missedDaysOf", () => {
  const train = [
    slot("m1", "04T09:00", 1, { status: "missed", title: "Report" }),
    slot("m2", "05T09:00", 1, { status: "missed", title: "Report" }),
    slot("m3", "05T11:00", 1, { status: "missed", title: "Report" }),
    slot("g", "06T09:00", 1, { status: "missed", title: "Other", asanaGid: "42" }),
  ];
  it("lists each missed day of the same task once, in row order", () => {
    expect(missedDaysOf(slot("r", "07T09:00", 1, { title: "Report" }), train)).toEqual(["Mar 4", "Mar 5"]);
    expect(missedDaysOf(slot("a", "07T09:00", 1, { title: "Report", asanaGid: "42" }), train)).toEqual(["Mar 6"]);
  });
  it("gives none for missed, done and Offline slots", () => {
    for (const extra of [{ status: "missed" as const }, { status: "done" as const }, { delta: "lunch" }]) {
      expect(missedDaysOf(slot("x", "07T09:00", 1, { title: "Report", ...extra }), train)).toBeUndefined();
    }
  });
});
