import { describe, expect, it } from "vitest";
import { at, H, slot } from "../timeline/layout/testSlots";
import { barInSight, placePopover } from "./popoverPlacement";
import { asanaDueLabel, dayLabel, deadlineDay, deadlineForDay, statusChoices, taskTimes } from "./slotFacts";

describe("placePopover", () => {
  it("near the right edge with the Asana pane open the card ends 12 px left of the pane", () => {
    const p = placePopover({ left: 900, top: 100, bottom: 132, width: 80 }, { width: 1440, height: 900 }, 500);
    expect(p.left + 512).toBe(1440 - 500 - 12);
    expect(p.arrowLeft).toBe(Math.min(492, 940 - p.left - 6));
    expect(p.side).toBe("below");
  });

  it("near the bottom of a short window the card goes above, never under 160 px", () => {
    const p = placePopover({ left: 100, top: 250, bottom: 282, width: 40 }, { width: 1000, height: 300 });
    expect(p.side).toBe("above");
    expect(p.bottom).toBe(300 - 250 + 3);
    expect(p.maxHeight).toBe(Math.max(160, Math.min(240, 250 - 21)));
    const tiny = placePopover({ left: 100, top: 60, bottom: 92, width: 40 }, { width: 1000, height: 150 });
    expect(tiny.maxHeight).toBe(160);
  });

  it("the arrow stays within 8..492 px", () => {
    expect(placePopover({ left: 0, top: 10, bottom: 40, width: 4 }, { width: 1000, height: 900 }).arrowLeft).toBe(8);
  });
});

describe("barInSight", () => {
  const track = { left: 312, right: 1280, top: 100, bottom: 800 };
  it.each([
    ["a bar inside the track", { left: 400, top: 200, bottom: 232, width: 80 }, true],
    ["a bar cut by the track's left edge still shows its end", { left: 300, top: 200, bottom: 232, width: 20 }, true],
    ["a bar under the people column, left of the track", { left: 94, top: 200, bottom: 232, width: 89 }, false],
    ["a bar ending exactly at the track's left edge", { left: 212, top: 200, bottom: 232, width: 100 }, false],
    ["a bar right of the track", { left: 1280, top: 200, bottom: 232, width: 40 }, false],
    ["a bar scrolled above the rows", { left: 400, top: 40, bottom: 72, width: 80 }, false],
  ])("%s: %s", (_name, bar, shown) => {
    expect(barInSight(bar, track)).toBe(shown);
  });
});

describe("due dates", () => {
  it("a deadline at 00:00 of 6 March shows as Mar 5; picking 5 March stores the start of 6 March", () => {
    const day = deadlineDay("2024-03-06T00:00:00.000Z")!;
    expect(dayLabel(day)).toBe("Mar 5");
    expect(deadlineForDay(Date.UTC(2024, 2, 5))).toBe("2024-03-06T00:00:00.000Z");
    expect(deadlineDay("")).toBeNull();
  });

  it("an Asana due day reads as a day label; other text as it is", () => {
    expect(asanaDueLabel("2024-03-05")).toBe("Mar 5");
    expect(asanaDueLabel("soon")).toBe("soon");
  });
});

describe("statusChoices", () => {
  it.each([
    ["pending", ["return", "started", "done", "blocked"]],
    ["done", ["pending", "return", "started", "blocked"]],
    ["missed", []],
  ] as const)("%s offers %j", (status, expected) => {
    expect(statusChoices({ status })).toEqual(expected);
  });
});

describe("taskTimes", () => {
  it("sums the task's pieces on the row and counts the share after now", () => {
    const row = [slot("t", "04T09:00", 2, { status: "started" }), slot("t2", "04T13:00", 2, { partOf: "t" }), slot("u", "04T15:00", 1)];
    expect(taskTimes(row, row[0]!, at("04T10:00"))).toEqual({ totalMs: 4 * H, percentLeft: 75 });
  });
});
