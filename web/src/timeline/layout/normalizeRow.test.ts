import { describe, expect, it } from "vitest";
import { normalizeRow, placeFixedSlots } from "./normalizeRow";
import { dump, holidaysOn, testCalendar, slot } from "./testSlots";

const cal = testCalendar();

// How normalizeRow lays a row out is checked from the shared layout cases
// (cases/pieces.json and cases/holes.json), against the engine too.

describe("normalizeRow", () => {
  it("of two locked slots at one time the unpinned one stays and the pinned one moves after it", () => {
    const row = [slot("l1", "04T09:00", 1, { locked: true }), slot("l2", "04T09:00", 1, { locked: true })];
    expect(dump([...placeFixedSlots(row, ["l1"]).values()])).toEqual(["l2 04T09:00-04T10:00", "l1 04T10:00-04T11:00"]);
  });

  // The engine lets such a slot follow the work before it instead.
  it("never drops a slot: one that gets no piece keeps its old span", () => {
    const everyDayOff = testCalendar({ holidays: holidaysOn("every") });
    const row = [slot("a", "04T09:00", 3), slot("b", "04T10:00", 1)];
    const out = normalizeRow(everyDayOff, row);
    expect(dump(out)).toEqual(["a 04T09:00-04T12:00", "b 04T10:00-04T11:00"]);
  });

  it("does not change the list it is given", () => {
    const row = [slot("a", "04T09:00", 3), slot("b", "04T09:00", 1)];
    const before = JSON.stringify(row);
    normalizeRow(cal, row);
    expect(JSON.stringify(row)).toBe(before);
    expect(row).toHaveLength(2);
  });
});
