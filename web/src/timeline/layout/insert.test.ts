import { describe, expect, it } from "vitest";
import { freeGapAt } from "./insert";
import { at, H, slot } from "./testSlots";

// Where insertSlotAt puts a dropped slot is checked from the shared layout
// cases (cases/drops.json), against the engine too.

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
