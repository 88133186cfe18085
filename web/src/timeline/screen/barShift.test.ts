import { describe, expect, it } from "vitest";
import { offsetNow, shiftsBetween, type SeenBar } from "./barShift";

describe("shiftsBetween", () => {
  const cases: { name: string; before: [string, SeenBar][]; after: [string, number][]; want: [string, number][] }[] = [
    { name: "a bar new to the row appears in place", before: [], after: [["a", 100]], want: [] },
    { name: "a bar laid where it was does not move", before: [["a", { left: 100, offset: 0 }]], after: [["a", 100]], want: [] },
    {
      name: "a bar laid where it was keeps its unfinished glide",
      before: [["a", { left: 100, offset: -30 }]],
      after: [["a", 100]],
      want: [],
    },
    { name: "a bar moved right starts left of its new place", before: [["a", { left: 100, offset: 0 }]], after: [["a", 160]], want: [["a", -60]] },
    {
      name: "a bar moved in the middle of a glide starts where it is seen",
      before: [["a", { left: 160, offset: -40 }]],
      after: [["a", 40]],
      want: [["a", 80]],
    },
    {
      name: "a bar laid again exactly where it is seen needs no glide",
      before: [["a", { left: 160, offset: -60 }]],
      after: [["a", 100]],
      want: [],
    },
    {
      name: "only the moved bars of a row glide, gone bars are left out",
      before: [
        ["a", { left: 0, offset: 0 }],
        ["b", { left: 50, offset: 0 }],
        ["c", { left: 90, offset: 0 }],
        ["gone", { left: 200, offset: 0 }],
      ],
      after: [
        ["a", 0],
        ["b", 70],
        ["c", 110],
      ],
      want: [
        ["b", -20],
        ["c", -20],
      ],
    },
  ];
  it.each(cases)("$name", ({ before, after, want }) => {
    expect([...shiftsBetween(new Map(before), new Map(after))]).toEqual(want);
  });
});

describe("offsetNow", () => {
  it.each([
    [-60, 0, -60],
    [-60, 0.5, -30],
    [-60, 1, 0],
    [-60, null, 0],
  ])("a glide from %d at eased progress %s draws its bar at %d", (from, progress, want) => {
    expect(offsetNow(from, progress)).toBeCloseTo(want);
  });
});
