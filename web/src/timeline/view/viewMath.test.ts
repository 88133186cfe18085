import { describe, expect, it } from "vitest";
import { DAY_MS } from "../layout/constants";
import { drawWindow, initialView, laidView, renderSpan, sightSpan, SIGHT_MARGIN_PX, spanInSight, timeAt, zoomAbout } from "./viewMath";

describe("view", () => {
  it("starts with today's middle in the track's middle, at 168 px a day in day mode", () => {
    const v = initialView(10 * DAY_MS, 1200, false);
    expect(v.pxPerDay).toBe(168);
    expect(timeAt(v, 600)).toBeCloseTo(10.5 * DAY_MS, -1);
    expect(initialView(0, 1000, true).pxPerDay).toBe(950);
  });

  it("zooming keeps the time under the pointer and respects the bounds", () => {
    const v = { originMs: 5 * DAY_MS, pxPerDay: 100 };
    const z = zoomAbout(v, 150, 300, false);
    expect(timeAt(z, 300)).toBeCloseTo(timeAt(v, 300), -1);
    expect(zoomAbout(v, 1000, 0, false).pxPerDay).toBe(168);
    expect(zoomAbout(v, 1000, 0, true).pxPerDay).toBe(1000);
    expect(zoomAbout(v, 0.1, 0, true).pxPerDay).toBe(0.8);
    expect(zoomAbout({ ...v, pxPerDay: 168 }, 200, 0, false)).toEqual({ ...v, pxPerDay: 168 });
  });

  it("the draw window covers the render span, stays put while panning a little, and keeps its base over longer pans", () => {
    const v = { originMs: 100 * DAY_MS, pxPerDay: 168 };
    const w = drawWindow(v, 1000);
    const span = renderSpan(v, 1000);
    expect(w.from).toBeLessThanOrEqual(span.start);
    expect(w.to).toBeGreaterThanOrEqual(span.start + span.length);
    // At most a step of half a track more on each side: little is drawn out of sight.
    expect(span.start - w.from).toBeLessThanOrEqual((500 / 168) * DAY_MS);
    expect(w.to - (span.start + span.length)).toBeLessThanOrEqual((500 / 168) * DAY_MS);
    expect(drawWindow({ ...v, originMs: v.originMs + DAY_MS / 10 }, 1000)).toEqual(w);
    const far = drawWindow({ ...v, originMs: v.originMs + 20 * DAY_MS }, 1000);
    expect(far.from).toBeGreaterThan(w.to);
    expect(far.base).toBe(w.base);
    expect(w.base % DAY_MS).toBe(0);
    expect(w.base).toBeLessThanOrEqual(w.from);
  });
});

describe("the laid-out view during a zoom", () => {
  const v = { originMs: 100 * DAY_MS, pxPerDay: 168 };
  it.each([
    ["at rest, the view in sight", false, { originMs: v.originMs + DAY_MS, pxPerDay: 100 }, "live"],
    ["a pan during a zoom", true, { originMs: v.originMs + DAY_MS / 4, pxPerDay: 168 }, "live"],
    ["a small zoom in", true, zoomAbout(v, 200, 500, false), "kept"],
    ["a small zoom out", true, zoomAbout(v, 150, 500, false), "kept"],
    ["a zoom in past the stretch", true, { ...zoomAbout(v, 168, 500, false), pxPerDay: 168 * 2.5 }, "live"],
    ["a zoom out past the stretch", true, zoomAbout(v, 60, 500, false), "live"],
    ["a zoom that shows time outside the drawn window", true, { originMs: v.originMs - 10 * DAY_MS, pxPerDay: 150 }, "live"],
  ] as const)("%s", (_name, zooming, live, expected) => {
    const laid = laidView(v, live, 1000, zooming);
    expect(laid).toBe(expected === "kept" ? v : live);
  });

  it("follows the view when nothing was laid yet", () => {
    const live = { originMs: 0, pxPerDay: 80 };
    expect(laidView(null, live, 1000, true)).toBe(live);
  });
});

describe("the span in sight", () => {
  it("covers the track and a small margin each side, inside the draw window", () => {
    const v = { originMs: 100 * DAY_MS, pxPerDay: 168 };
    const seen = sightSpan(v, 1000);
    expect(timeAt(v, -SIGHT_MARGIN_PX)).toBeCloseTo(seen.from, -1);
    expect(timeAt(v, 1000 + SIGHT_MARGIN_PX)).toBeCloseTo(seen.to, -1);
    const w = drawWindow(v, 1000);
    expect(seen.from).toBeGreaterThanOrEqual(w.from);
    expect(seen.to).toBeLessThanOrEqual(w.to);
  });

  it("is empty for a view without a scale", () => {
    expect(sightSpan({ originMs: 5, pxPerDay: 0 }, 1000)).toEqual({ from: 5, to: 5 });
  });
});

describe("spanInSight", () => {
  // A 1000 px track at 100 px a day shows ten days from day 0.
  const view = { originMs: 0, pxPerDay: 100 };
  it.each([
    ["inside the track", 2 * DAY_MS, 3 * DAY_MS, true],
    ["reaching in from the left", -DAY_MS, 1, true],
    ["ending where the track starts", -DAY_MS, 0, false],
    ["starting where the track ends", 10 * DAY_MS, 11 * DAY_MS, false],
    ["beyond the right edge (a task started later than it shows)", 12 * DAY_MS, 13 * DAY_MS, false],
  ])("%s", (_n, start, end, shown) => {
    expect(spanInSight(view, 1000, start, end)).toBe(shown);
  });
});
