import { describe, expect, it } from "vitest";
import { normalizeRow, placeFixedSlots } from "./normalizeRow";
import { at, dump, holidaysOn, offline, testCalendar, slot } from "./testSlots";

const cal = testCalendar();

// Offline nights 18:00-09:00 from Monday to Wednesday.
const nights = [offline("n4", "04T18:00", 15), offline("n5", "05T18:00", 15), offline("n6", "06T18:00", 15)];

describe("normalizeRow", () => {
  it("re-joins two pieces of a task and lets the whole flow through the nights again", () => {
    const row = [
      ...nights,
      slot("t", "04T16:00", 1),
      slot("t~b", "05T09:00", 3, { partOf: "t" }),
    ];
    expect(dump(normalizeRow(cal, row))).toEqual([
      "t 04T16:00-04T18:00",
      "n4 04T18:00-05T09:00",
      `t~${at("05T09:00")}<t 05T09:00-05T11:00`,
      "n5 05T18:00-06T09:00",
      "n6 06T18:00-07T09:00",
    ]);
  });

  it("a done first piece stays; the movable pieces re-join under the earliest movable id", () => {
    const row = [
      slot("t", "04T09:00", 1, { status: "done" }),
      slot("p2", "04T11:00", 1, { partOf: "t" }),
      slot("p3", "04T13:00", 1, { partOf: "t" }),
    ];
    expect(dump(normalizeRow(cal, row))).toEqual(["t 04T09:00-04T10:00", "p2<t 04T11:00-04T13:00"]);
  });

  it("does not re-join a task that another movable task interleaves, unless a piece is pinned", () => {
    const row = [slot("a", "04T09:00", 1), slot("b", "04T10:00", 1), slot("a~2", "04T11:00", 1, { partOf: "a" })];
    expect(dump(normalizeRow(cal, row))).toEqual(["a 04T09:00-04T10:00", "b 04T10:00-04T11:00", "a~2<a 04T11:00-04T12:00"]);
    expect(dump(normalizeRow(cal, row, ["a"]))).toEqual(["a 04T09:00-04T11:00", "b 04T11:00-04T12:00"]);
    const doneB = row.map((s) => (s.id === "b" ? { ...s, status: "done" as const } : s));
    // With b done, a's pieces re-join; the joined 2 hours do not fit before b and go after it.
    expect(dump(normalizeRow(cal, doneB))).toEqual(["b 04T10:00-04T11:00", "a 04T11:00-04T13:00"]);
  });

  it("a slot keeps its own start on a Saturday, but one pushed onto Saturday goes to Monday", () => {
    expect(dump(normalizeRow(cal, [slot("s", "09T10:00", 2)]))).toEqual(["s 09T10:00-09T12:00"]);
    const pushed = [slot("f", "08T20:00", 4), slot("s", "08T21:00", 2)];
    expect(dump(normalizeRow(cal, pushed))).toEqual([
      "f 08T20:00-09T00:00",
      "s 11T00:00-11T02:00",
    ]);
  });

  it("a started slot inside the evening Offline keeps its place; the next slots flow behind it", () => {
    const row = [...nights, slot("w", "04T19:00", 2, { status: "started" }), slot("x", "04T10:00", 1)];
    expect(dump(normalizeRow(cal, row))).toContain("w 04T19:00-04T21:00");
    expect(dump(normalizeRow(cal, row))).toContain("x 05T09:00-05T10:00");
  });

  it("of two locked slots at one time the unpinned one stays and the pinned one moves after it", () => {
    const row = [slot("l1", "04T09:00", 1, { locked: true }), slot("l2", "04T09:00", 1, { locked: true })];
    expect(dump([...placeFixedSlots(row, ["l1"]).values()])).toEqual(["l2 04T09:00-04T10:00", "l1 04T10:00-04T11:00"]);
  });

  it("renumbers sortOrder in time order, ties broken by the old order", () => {
    const row = [
      slot("late", "04T15:00", 1, { status: "done", sortOrder: 0 }),
      slot("m2", "04T09:00", 1, { status: "done", sortOrder: 7 }),
      slot("m1", "04T09:00", 1, { status: "missed", sortOrder: 3 }),
    ];
    const out = normalizeRow(cal, row);
    expect(out.map((s) => [s.id, s.sortOrder])).toEqual([["m1", 0], ["m2", 1], ["late", 2]]);
  });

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

  it("lets an Offline slot lie over a done slot, but pushes a reserved slot past it", () => {
    const row = [offline("n", "04T18:00", 15), slot("d", "04T19:00", 1, { status: "done" }), slot("r", "04T19:00", 1, { status: "reserved" })];
    expect(dump(normalizeRow(cal, row))).toEqual(["n 04T18:00-05T09:00", "d 04T19:00-04T20:00", "r 05T09:00-05T10:00"]);
  });
});
