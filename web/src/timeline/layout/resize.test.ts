import { describe, expect, it } from "vitest";
import { nextFixedStart, resizePiece } from "./resize";
import { at, dump, H, offline, testCalendar, slot } from "./testSlots";

const cal = testCalendar();
const M = 60_000;

// How resizeSlot lays a row out is checked from the shared layout cases
// (cases/resizes.json), against the engine too.

describe("nextFixedStart", () => {
  it("skips movable slots and the skipped id", () => {
    const row = [slot("m", "04T10:00", 1), slot("f", "04T11:00", 1, { locked: true }), slot("g", "04T12:00", 1, { status: "done" })];
    expect(nextFixedStart(row, at("04T09:00"), "f")).toBe(at("04T12:00"));
    expect(nextFixedStart(row, at("04T13:00"), "")).toBeNull();
  });
});

describe("resizePiece", () => {
  // Task t in three pieces cut by Offline nights; task u after it.
  const nights = [offline("n4", "04T18:00", 15), offline("n5", "05T18:00", 15), offline("n6", "06T18:00", 15)];
  const split = () => [
    ...nights,
    slot("t", "04T15:00", 3),
    slot("t2", "05T09:00", 9, { partOf: "t" }),
    slot("t3", "06T09:00", 2, { partOf: "t" }),
    slot("u", "06T11:00", 1),
  ];

  it("shrinking the first piece keeps its start, adds the hour at the task's end and keeps a hole", () => {
    const r = resizePiece(cal, split(), "t", 2 * H)!;
    expect(r.applied).toBe(2 * H);
    expect(r.holes).toEqual(["t"]);
    const d = dump(r.row);
    expect(d).toContain("t 04T15:00-04T17:00");
    expect(d).toContain("t3<t 06T09:00-06T12:00");
    expect(d).toContain("u 06T12:00-06T13:00");
  });

  it("growing a piece whose end touches an Offline slot changes nothing", () => {
    const row = split();
    const r = resizePiece(cal, row, "t", 4 * H)!;
    expect(r.applied).toBe(3 * H);
    expect(r.row).toEqual(row);
    expect(r.holes).toEqual([]);
  });

  it("growing by 3 hours when the later pieces hold 2 hours grows by 1:45 at most", () => {
    const row = [slot("a", "04T09:00", 1), slot("a2", "04T14:00", 1, { partOf: "a" }), slot("a3", "04T16:00", 1, { partOf: "a" })];
    const r = resizePiece(cal, row, "a", 4 * H)!;
    expect(r.applied).toBe(H + 105 * M);
    expect(r.holes).toEqual(["a"]);
  });

  it("the last piece of a task, or a fixed slot, gives no piece resize", () => {
    expect(resizePiece(cal, split(), "t3", H)).toBeNull();
    expect(resizePiece(cal, split(), "n4", H)).toBeNull();
    expect(resizePiece(cal, split(), "nope", H)).toBeNull();
  });
});
