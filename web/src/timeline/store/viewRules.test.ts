import { describe, expect, it } from "vitest";
import { DAY_MS, MAX_PX_PER_DAY_DAY_MODE } from "../layout/constants";
import { timeAt } from "../view/viewMath";
import { originCentring, withinDayMode } from "./viewRules";

describe("view rules", () => {
  const width = 1000;

  it("a move to a moment puts it in the middle of the track at any scale", () => {
    for (const pxPerDay of [3, 52, 168, 6144]) {
      const view = { originMs: 7 * DAY_MS, pxPerDay };
      const t = 20 * DAY_MS + 3_600_000;
      expect(timeAt({ ...view, originMs: originCentring(view, t, width) }, width / 2)).toBeCloseTo(t, 3);
    }
  });

  it("without the hour mode a view past the day mode's bound zooms back to it, keeping the moment in the middle", () => {
    const cases = [
      { what: "an hour-mode zoom, hour mode gone", pxPerDay: 2000, hourMode: false, bounded: true },
      { what: "an hour-mode zoom, hour mode kept", pxPerDay: 2000, hourMode: true, bounded: false },
      { what: "a day-mode zoom", pxPerDay: 100, hourMode: false, bounded: false },
      { what: "right at the bound", pxPerDay: MAX_PX_PER_DAY_DAY_MODE, hourMode: false, bounded: false },
    ];
    for (const c of cases) {
      const view = { originMs: 10 * DAY_MS, pxPerDay: c.pxPerDay };
      const next = withinDayMode(view, c.hourMode, width)!;
      if (!c.bounded) {
        expect(next, c.what).toBe(view);
        continue;
      }
      expect(next.pxPerDay, c.what).toBe(MAX_PX_PER_DAY_DAY_MODE);
      expect(timeAt(next, width / 2), c.what).toBeCloseTo(timeAt(view, width / 2), 3);
    }
    expect(withinDayMode(null, false, width)).toBeNull();
  });
});
