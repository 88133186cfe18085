import { describe, expect, it } from "vitest";
import { makePieceId, placeDuration } from "./placement";
import { at, H, holidaysOn, testCalendar, slot } from "./testSlots";

const cal = testCalendar();

describe("placeDuration", () => {
  it("from a Saturday starts at Monday's day start, unless days off are ignored", () => {
    expect(placeDuration(cal, at("09T10:00"), 2 * H, [], [], false)).toEqual([[at("11T00:00"), at("11T02:00")]]);
    expect(placeDuration(cal, at("09T10:00"), 2 * H, [], [], true)).toEqual([[at("09T10:00"), at("09T12:00")]]);
  });

  it("lays a length after a busy span it does not fit before, but splits around a blocker", () => {
    const gap: [number, number] = [at("04T10:00"), at("04T12:00")];
    expect(placeDuration(cal, at("04T09:00"), 2 * H, [], [gap], false)).toEqual([[at("04T12:00"), at("04T14:00")]]);
    expect(placeDuration(cal, at("04T09:00"), 2 * H, [gap], [], false)).toEqual([
      [at("04T09:00"), at("04T10:00")],
      [at("04T12:00"), at("04T13:00")],
    ]);
  });

  it("cuts at a weekend and goes on after it", () => {
    expect(placeDuration(cal, at("08T22:00"), 4 * H, [], [], false)).toEqual([
      [at("08T22:00"), at("09T00:00")],
      [at("11T00:00"), at("11T02:00")],
    ]);
  });

  it("gives at least one quantum and nothing when the step bound runs out", () => {
    expect(placeDuration(cal, at("04T09:00"), 0, [], [], false)).toEqual([[at("04T09:00"), at("04T09:15")]]);
    expect(placeDuration(testCalendar({ holidays: holidaysOn("every") }), at("04T09:00"), H, [], [], false)).toEqual([]);
  });
});

describe("makePieceId", () => {
  it("adds -1, then -2 when the base id is taken", () => {
    const s = slot("t", "04T09:00", 1, { id: "x", partOf: "t" });
    const used = new Set([`t~${at("05T09:00")}`]);
    expect(makePieceId(s, at("05T09:00"), used)).toBe(`t~${at("05T09:00")}-1`);
    expect(makePieceId(s, at("05T09:00"), used)).toBe(`t~${at("05T09:00")}-2`);
    expect(makePieceId(s, at("06T09:00"), used)).toBe(`t~${at("06T09:00")}`);
  });
});
