import { describe, expect, it } from "vitest";
import { segmentPosition, setTaskTotal, taskSegments } from "./taskLength";
import { at, dump, H, offline, testCalendar, slot } from "./testSlots";

const cal = testCalendar();

describe("taskSegments", () => {
  it("follows working time around Offline nights and the weekend, up to another task's done slot", () => {
    const row = [
      offline("n7", "07T18:00", 15),
      offline("n8", "08T18:00", 6),
      slot("t", "07T16:00", 1),
      slot("d", "11T12:00", 1, { status: "done" }),
    ];
    const { parts, segments } = taskSegments(cal, row, "t");
    expect(parts.map((s) => s.id)).toEqual(["t"]);
    expect(segments).toEqual([
      [at("07T16:00"), at("07T18:00")],
      [at("08T09:00"), at("08T18:00")],
      [at("11T00:00"), at("11T12:00")],
    ]);
  });

  it("gives nothing for a task that is not in the row", () => {
    expect(taskSegments(cal, [slot("a", "04T09:00", 1)], "zz")).toEqual({ parts: [], segments: [] });
  });
});

describe("segmentPosition", () => {
  const segs = [
    [at("04T09:00"), at("04T12:00")],
    [at("04T13:00"), at("04T17:00")],
  ] as const;
  it.each([
    ["inside the first segment", "04T10:00", 1 * H, null],
    ["in the gap between them", "04T12:30", 3 * H, 0],
    ["inside the second", "04T14:00", 4 * H, null],
    ["after the last", "04T20:00", 7 * H, null],
    ["before the first", "04T08:00", 0, null],
  ])("%s", (_n, t, pos, gap) => {
    expect(segmentPosition(segs, at(t))).toEqual({ pos, gap });
  });
});

describe("setTaskTotal", () => {
  it("merges the pieces into one at the first start and lays the total again", () => {
    const row = [
      offline("n4", "04T18:00", 15),
      slot("t", "04T16:00", 2),
      slot("t2", "05T09:00", 1, { partOf: "t" }),
      slot("u", "05T10:00", 1, { sortOrder: 3 }),
    ];
    const d = dump(setTaskTotal(cal, row, "t", 5 * H));
    expect(d).toEqual([
      "t 04T16:00-04T18:00",
      "n4 04T18:00-05T09:00",
      `t~${at("05T09:00")}<t 05T09:00-05T12:00`,
      "u 05T12:00-05T13:00",
    ]);
  });

  it("never goes below 15 minutes", () => {
    const out = setTaskTotal(cal, [slot("t", "04T09:00", 2)], "t", 0);
    expect(out[0]!.durationMs).toBe(900_000);
  });
});
