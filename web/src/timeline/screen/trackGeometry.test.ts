import { describe, expect, it } from "vitest";
import { DAY_MS } from "../layout/constants";
import { TrackGeometry } from "./trackGeometry";
import { drawsAtOnce, nextToRelay, relayOrder, relayStep, type RowLayout } from "./useRowRelay";

// A bar at `at`, drawn in a layer laid at `laid` and placed by the geometry,
// must land where the view in sight shows that instant.
function shownX(geometry: TrackGeometry, laid: { base: number; pxPerDay: number } | null, defaults: { base: number; pxPerDay: number }, at: number): number {
  const l = laid ?? defaults;
  const { px, stretch } = geometry.placement(laid);
  return px + ((at - l.base) / DAY_MS) * l.pxPerDay * stretch;
}

describe("track geometry", () => {
  const view = { originMs: 10 * DAY_MS, pxPerDay: 100 };
  const rows = { base: 8 * DAY_MS, pxPerDay: 100 };
  const at = 11.25 * DAY_MS;
  const expected = ((at - view.originMs) / DAY_MS) * view.pxPerDay;

  it.each([
    { name: "a row at the rows' layout", laid: null },
    { name: "a row still at the layout before a window step", laid: { base: 2 * DAY_MS, pxPerDay: 100 } },
    { name: "a row still at the scale before a zoom settled", laid: { base: 9 * DAY_MS, pxPerDay: 40 } },
    { name: "a row laid at a finer scale than the view", laid: { base: 10.5 * DAY_MS, pxPerDay: 250 } },
  ])("places $name where the view shows its instants", ({ laid }) => {
    const geometry = new TrackGeometry();
    geometry.set(view.originMs, view.pxPerDay, rows);
    expect(shownX(geometry, laid, rows, at)).toBeCloseTo(expected, 6);
  });

  it("tells its layers of a pan, a zoom or a new row layout, and of nothing else", () => {
    const geometry = new TrackGeometry();
    let heard = 0;
    geometry.subscribe(() => heard++);
    geometry.set(view.originMs, view.pxPerDay, rows);
    geometry.set(view.originMs, view.pxPerDay, { ...rows });
    geometry.set(view.originMs + 1, view.pxPerDay, rows);
    geometry.set(view.originMs + 1, 120, rows);
    geometry.set(view.originMs + 1, 120, { base: rows.base, pxPerDay: 120 });
    expect(heard).toBe(4);
    expect(geometry.stretch).toBe(1);
  });
});

describe("row relay order", () => {
  it.each([
    { name: "the rows in view first, each group in screen order", rows: ["a", "b", "c", "d", "e"], inView: ["c", "d"], order: ["c", "d", "a", "b", "e"] },
    { name: "every row once when all are in view", rows: ["a", "b"], inView: ["a", "b"], order: ["a", "b"] },
    { name: "the drawn rows alone when none is in view", rows: ["a", "b"], inView: [], order: ["a", "b"] },
  ])("$name", ({ rows, inView, order }) => {
    expect(relayOrder(rows, new Set(inView))).toEqual(order);
  });
});

describe("a row drawn for the first time", () => {
  it.each([
    { name: "scrolling into view by itself shows its bars at once", firstDraw: false, inView: true, newInView: 1, atOnce: true },
    { name: "drawn ahead of the scroll waits for a slice", firstDraw: false, inView: false, newInView: 0, atOnce: false },
    { name: "among the screen's first rows waits for a slice", firstDraw: true, inView: true, newInView: 10, atOnce: false },
    { name: "among many at once (a jump) waits for a slice", firstDraw: false, inView: true, newInView: 6, atOnce: false },
  ])("$name", ({ firstDraw, inView, newInView, atOnce }) => {
    expect(drawsAtOnce(firstDraw, inView, newInView)).toBe(atOnce);
  });
});

describe("the steps a row takes to a new layout", () => {
  const win = { base: 0, from: 0, to: 100 };
  const target: RowLayout = { window: win, pxPerDay: 50 };
  // 40 wide: each step mounts 10 more each way.
  const sight = { from: 30, to: 70 };
  const reaching = (from: number, to: number): RowLayout => ({ window: win, pxPerDay: 50, reach: { from, to } });
  it.each([
    { name: "a new row mounts the bars in sight first", current: undefined, seen: sight, next: reaching(30, 70) },
    { name: "a row waiting for its bars mounts those in sight first", current: { ...target, pending: true }, seen: sight, next: reaching(30, 70) },
    { name: "a row at an older window mounts those in sight first", current: { window: { base: 0, from: -50, to: 50 }, pxPerDay: 50 }, seen: sight, next: reaching(30, 70) },
    { name: "a row at another scale mounts those in sight first", current: { window: win, pxPerDay: 40 }, seen: sight, next: reaching(30, 70) },
    { name: "a row with its bars in sight mounts a little more each way", current: reaching(30, 70), seen: sight, next: reaching(20, 80) },
    { name: "the growth stops at the window's edge", current: reaching(5, 70), seen: sight, next: reaching(0, 80) },
    { name: "a row whose next step reaches both edges takes the whole", current: reaching(10, 90), seen: sight, next: target },
    { name: "a row at the whole target stays", current: target, seen: sight, next: target },
    { name: "the span in sight is cut to the window", current: undefined, seen: { from: -20, to: 60 }, next: reaching(0, 60) },
    { name: "a window all in sight is taken whole at once", current: undefined, seen: { from: -10, to: 110 }, next: target },
  ])("$name", ({ current, seen, next }) => {
    expect(relayStep(current, target, seen)).toEqual(next);
  });

  it("reaches the whole layout in a few steps from any start, each mounting at least what the last did", () => {
    const starts: (RowLayout | undefined)[] = [undefined, { ...target, pending: true }, { window: win, pxPerDay: 10 }, reaching(30, 70), target];
    for (const start of starts) {
      let layout = start;
      let steps = 0;
      while (layout !== target && steps < 10) {
        const next = relayStep(layout, target, sight);
        if (layout?.reach && next.reach) {
          expect(next.reach.from).toBeLessThanOrEqual(layout.reach.from);
          expect(next.reach.to).toBeGreaterThanOrEqual(layout.reach.to);
        }
        layout = next;
        steps++;
      }
      expect(layout).toBe(target);
      expect(steps).toBeLessThanOrEqual(4);
    }
  });
});

describe("the row that takes the next step", () => {
  const win = { base: 0, from: 0, to: 100 };
  const target: RowLayout = { window: win, pxPerDay: 50 };
  const inSight: RowLayout = { ...target, reach: { from: 30, to: 70 } };
  const pending: RowLayout = { ...target, pending: true };
  const oldWindow: RowLayout = { window: { base: 0, from: -50, to: 50 }, pxPerDay: 50 };
  // Rows a, b in view; c, d above or below it.
  const rows = ["c", "a", "b", "d"];
  const inView = new Set(["a", "b"]);
  it.each([
    { name: "a stale row in view before any other", layouts: { c: pending, a: target, b: oldWindow, d: pending }, hold: false, next: "b" },
    { name: "a stale row in view, while scrolling too", layouts: { c: pending, a: target, b: pending, d: pending }, hold: true, next: "b" },
    { name: "then a stale row out of view", layouts: { c: target, a: target, b: inSight, d: pending }, hold: true, next: "d" },
    { name: "at rest, a row lacking the bars out of sight, in view first", layouts: { c: inSight, a: target, b: inSight, d: target }, hold: false, next: "b" },
    { name: "while scrolling, none lacking only the bars out of sight", layouts: { c: inSight, a: inSight, b: inSight, d: target }, hold: true, next: undefined },
    { name: "none once all are whole", layouts: { c: target, a: target, b: target, d: target }, hold: false, next: undefined },
  ])("$name", ({ layouts, hold, next }) => {
    const of = layouts as Record<string, RowLayout>;
    expect(nextToRelay(rows, inView, (id) => of[id], target, hold)).toBe(next);
  });
});
