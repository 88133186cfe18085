import { describe, expect, it } from "vitest";
import { expectedListHeight, placeList, stepHighlight } from "./selectList";

const viewport = { width: 1000, height: 800 };

describe("placeList", () => {
  it.each([
    // button, list width, matches, searchable → place
    ["under the button", { left: 100, top: 100, width: 200, height: 32 }, 200, 5, true, { left: 100, top: 136 }],
    ["above when it would pass the bottom", { left: 100, top: 700, width: 200, height: 32 }, 200, 8, true, { left: 100, top: 696 - 380 }],
    ["under anyway when there is no room above", { left: 100, top: 200, width: 200, height: 32 }, 200, 8, true, { left: 100, top: 236 }],
    ["right-aligned when wider in the right half", { left: 700, top: 100, width: 200, height: 32 }, 260, 3, false, { left: 640, top: 136 }],
    ["left-aligned when wider in the left half", { left: 100, top: 100, width: 200, height: 32 }, 260, 3, false, { left: 100, top: 136 }],
    ["kept 8 px inside the window", { left: 975, top: 100, width: 20, height: 32 }, 20, 3, false, { left: 972, top: 136 }],
    ["kept 8 px from the left edge", { left: 2, top: 100, width: 40, height: 32 }, 400, 3, false, { left: 8, top: 136 }],
  ])("%s", (_name, button, width, matches, searchable, place) => {
    expect(placeList(button, width, matches, searchable, viewport)).toEqual(place);
  });

  it("expects one row for an empty list and at most eight", () => {
    expect(expectedListHeight(0, false)).toBe(48);
    expect(expectedListHeight(30, true)).toBe(380);
  });
});

describe("stepHighlight", () => {
  it.each([
    [0, 5, -1, 4],
    [4, 5, 1, 0],
    [2, 5, 1, 3],
    [-1, 5, 1, 0],
    [-1, 5, -1, 4],
    [7, 3, 1, 0],
    [0, 0, 1, -1],
  ] as const)("from %i of %i by %i is %i", (current, count, step, next) => {
    expect(stepHighlight(current, count, step)).toBe(next);
  });
});
