import { describe, expect, it } from "vitest";
import { freeGapAt, insertSlotAt } from "./insert";
import { at, dump, H, testCalendar, slot } from "./testSlots";

const cal = testCalendar();

describe("insertSlotAt", () => {
  const row = [slot("h", "04T10:00", 2)];
  const moving = slot("x", "04T15:00", 1, { sortOrder: 5 });

  it.each([
    ["in the first 10 minutes of the slot under it goes before it", "04T10:10", ["x 04T10:00-04T11:00", "h 04T11:00-04T13:00"]],
    ["at minute 61 goes after it", "04T11:01", ["h 04T10:00-04T12:00", "x 04T12:00-04T13:00"]],
  ])("a slot dropped %s", (_n, pointer, expected) => {
    expect(dump(insertSlotAt(cal, row, moving, at("04T10:00"), at(pointer)))).toEqual(expected);
  });

  it("goes after another task's slot that starts before the requested start", () => {
    const r = [slot("a", "04T09:00", 2), slot("b", "04T13:00", 1, { sortOrder: 1 })];
    expect(dump(insertSlotAt(cal, r, moving, at("04T10:00"), at("04T10:00")))).toEqual([
      "a 04T09:00-04T11:00",
      "x 04T11:00-04T12:00",
      "b 04T13:00-04T14:00",
    ]);
  });

  it("fixed slots keep their places", () => {
    const r = [slot("L", "04T10:00", 1, { locked: true })];
    expect(dump(insertSlotAt(cal, r, moving, at("04T09:30"), at("04T09:30")))).toEqual([
      "x 04T09:30-04T10:00",
      "L 04T10:00-04T11:00",
      `x~${at("04T11:00")}<x 04T11:00-04T11:30`,
    ]);
  });
});

describe("freeGapAt", () => {
  it.each([
    ["between 10:00 and 10:10 the whole 10 minutes", [slot("a", "04T09:00", 1), slot("b", "04T10:10", 1)], "04T10:07", { startMs: at("04T10:00"), durationMs: 600_000 }],
    ["in a long gap at most 2 hours from the quarter hour", [slot("a", "04T08:00", 1), slot("b", "04T15:00", 1)], "04T10:07", { startMs: at("04T10:00"), durationMs: 2 * H }],
    ["from the end of the slot before when that is later", [slot("a", "04T08:00", 2.2)], "04T10:14", { startMs: at("04T10:12"), durationMs: 2 * H }],
    ["none inside a slot", [slot("a", "04T10:00", 1)], "04T10:30", null],
  ])("%s", (_n, row, t, expected) => {
    expect(freeGapAt(row, at(t))).toEqual(expected);
  });

  it("an empty row gives the default length from the quarter hour", () => {
    expect(freeGapAt([], at("04T10:20"))).toEqual({ startMs: at("04T10:15"), durationMs: 2 * H });
  });
});
