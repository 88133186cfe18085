import { describe, expect, it } from "vitest";
import { DAY_MS } from "./constants";
import { nextFixedStart, resizePiece, resizeSlot } from "./resize";
import { at, dump, H, offline, testCalendar, slot } from "./testSlots";

const cal = testCalendar();
const M = 60_000;

describe("resizeSlot", () => {
  it.each([
    ["a done slot stops at a locked slot 3 h on, in whole hour steps", slot("d", "04T09:00", 2, { status: "done" }), 5 * H, H, "d 04T09:00-04T12:00"],
    ["a one-day step stops 40 minutes on at the fixed slot", slot("d", "04T09:00", 0.25, { status: "done" }), DAY_MS, DAY_MS, "d 04T09:00-04T09:40"],
  ])("%s", (_name, s, wanted, step, expected) => {
    const lockAt = s.id === "d" && step === H ? "04T12:00" : "04T09:40";
    const row = [s, slot("L", lockAt, 1, { locked: true, sortOrder: 1 })];
    expect(dump(resizeSlot(cal, row, "d", wanted, step))[0]).toBe(expected);
  });

  it("never goes below 15 minutes when the fixed slot is only 10 minutes on", () => {
    const row = [slot("d", "04T09:00", 0.25, { status: "done" }), slot("L", "04T09:10", 1, { locked: true, sortOrder: 1 })];
    const out = resizeSlot(cal, row, "d", DAY_MS, DAY_MS).find((s) => s.id === "d")!;
    expect(out.durationMs).toBe(15 * M);
  });

  it("a movable slot pushes the movable slot after it", () => {
    const row = [slot("a", "04T09:00", 1), slot("b", "04T10:00", 1, { sortOrder: 1 })];
    expect(dump(resizeSlot(cal, row, "a", 2 * H, H))).toEqual(["a 04T09:00-04T11:00", "b 04T11:00-04T12:00"]);
  });

  it("an unknown id gives the row back unchanged", () => {
    const row = [slot("a", "04T09:00", 1)];
    expect(resizeSlot(cal, row, "zz", H)).toEqual(row);
  });

  it("nextFixedStart skips movable slots and the skipped id", () => {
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
