import { describe, expect, it } from "vitest";
import { DAY_MS } from "../layout/constants";
import { applyPeriod, clearOfMarker, dayTicks, hourLabels, labelPeriod } from "./ticks";

const measure = () => 60;
const mar = (d: number) => Date.UTC(2026, 2, d);

function labelled(pxPerDay: number) {
  const ticks = dayTicks(mar(1), mar(1) + 120 * DAY_MS, pxPerDay, mar(1));
  const { period, phase } = labelPeriod(ticks, measure);
  return { period, ticks: applyPeriod(ticks, period, phase) };
}

describe("day labels", () => {
  it("labels every day when a day holds a label and 24 px", () => {
    const { period, ticks } = labelled(84);
    expect(period).toBe(1);
    expect(ticks[0]).toMatchObject({ label: "Sun, Mar 1", scale: "day", showLabel: true, left: 0 });
  });

  it("labels every second day when one day is too narrow but two are not", () => {
    const { period, ticks } = labelled(50);
    expect(period).toBe(2);
    expect(ticks.every((t) => t.scale === "day")).toBe(true);
  });

  it("a period of 7 falls on Sundays and reads as weeks", () => {
    const { period, ticks } = labelled(12);
    expect(period).toBe(7);
    const shown = ticks.filter((t) => t.showLabel);
    expect(shown.every((t) => new Date(t.at).getUTCDay() === 0 && t.scale === "week")).toBe(true);
  });

  it("28 days or more between labels read as months", () => {
    expect(labelled(2).ticks[0]!.scale).toBe("month");
  });
});

describe("hour labels", () => {
  it("at 168 px a day no 8 px line step fits, so lines follow the hour step", () => {
    const ticks = applyPeriod(dayTicks(mar(2), mar(2), 168, mar(2)), 1, 0);
    const hours = hourLabels(ticks, 168, (t) => t.length * 6, mar(2))!;
    expect(hours.lines[1]!.left - hours.lines[0]!.left).toBeGreaterThanOrEqual(8);
    expect(hours.lines.every((l) => l.major)).toBe(true);
    expect(hours.labels[0]).toMatchObject({ dayLabel: true, highlight: true });
  });

  it("gives nothing when no hour step fits", () => {
    const ticks = dayTicks(mar(2), mar(2), 30, mar(2));
    expect(hourLabels(ticks, 30, () => 60, mar(2))).toBeNull();
  });
});

describe("marker clearance", () => {
  it("hides a label that comes within 6 px of the marker's 84 px box", () => {
    expect(clearOfMarker(100, 40, 100 + 42 + 20 + 5)).toBe(false);
    expect(clearOfMarker(100, 40, 100 + 42 + 20 + 6)).toBe(true);
    expect(clearOfMarker(100, 40, null)).toBe(true);
  });
});
