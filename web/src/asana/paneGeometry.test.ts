import { describe, expect, it } from "vitest";
import { isCovered, overlaps, paneRect, type Box } from "./paneGeometry";

const box = (left: number, top: number, right: number, bottom: number): Box => ({ left, top, right, bottom });
const body = box(100, 100, 300, 400);

describe("cover test", () => {
  it.each([
    ["inside", box(150, 150, 200, 200), true],
    ["around it", box(0, 0, 1000, 1000), true],
    ["one pixel over the left edge", box(0, 150, 101, 200), true],
    ["touching the left edge", box(0, 150, 100, 200), false],
    ["touching the right edge", box(300, 150, 400, 200), false],
    ["touching the top", box(150, 0, 200, 100), false],
    ["touching the bottom", box(150, 400, 200, 500), false],
    ["beside it", box(310, 150, 400, 200), false],
    ["a hidden element at the corner", box(0, 0, 0, 0), false],
  ])("a box %s: %s", (_, other, covered) => {
    expect(overlaps(other, body)).toBe(covered);
    expect(isCovered(body, [box(0, 0, 10, 10), other])).toBe(covered);
  });

  it("is not covered by nothing", () => {
    expect(isCovered(body, [])).toBe(false);
  });
});

describe("pane rectangle", () => {
  it.each([
    ["whole pixels", box(10, 20, 410, 620), { x: 10, y: 20, width: 400, height: 600 }],
    ["fractional edges round on their own", box(10.4, 20.6, 410.6, 620.4), { x: 10, y: 21, width: 401, height: 599 }],
    ["a collapsed body keeps 1×1", box(50, 60, 50, 60), { x: 50, y: 60, width: 1, height: 1 }],
    ["an inverted box keeps 1×1", box(50, 60, 40, 30), { x: 50, y: 60, width: 1, height: 1 }],
    ["negative positions stay", box(-5.2, -3.7, 100, 100), { x: -5, y: -4, width: 105, height: 104 }],
  ])("%s", (_, b, rect) => {
    expect(paneRect(b)).toEqual(rect);
  });
});
