import { describe, expect, it } from "vitest";
import { DAY_MS } from "../layout/constants";
import { applyRule, clearOfMarker, dayTicks, hourLabels, labelRule, linesOfDayTicks, MIN_LABEL_SPACE, type Tick } from "./ticks";

const measure = () => 60;
const mar = (d: number) => Date.UTC(2026, 2, d);

function labelled(pxPerDay: number) {
  const ticks = dayTicks(mar(1), mar(1) + 120 * DAY_MS, pxPerDay, mar(1));
  const rule = labelRule(ticks, measure);
  return { rule, ticks: applyRule(ticks, rule) };
}

describe("day labels", () => {
  it("labels every day when a day holds a label and 24 px", () => {
    const { rule, ticks } = labelled(84);
    expect(rule).toEqual({ unit: "day", step: 1 });
    expect(ticks[0]).toMatchObject({ label: "Sun, Mar 1", scale: "day", showLabel: true, left: 0 });
  });

  it("labels every second day when one day is too narrow but two are not", () => {
    const { rule, ticks } = labelled(50);
    expect(rule).toEqual({ unit: "day", step: 2 });
    expect(ticks.every((t) => t.scale === "day")).toBe(true);
  });

  it("a week between labels falls on Sundays and reads as weeks", () => {
    const { rule, ticks } = labelled(12);
    expect(rule).toEqual({ unit: "week", step: 1 });
    const shown = ticks.filter((t) => t.showLabel);
    expect(shown.every((t) => new Date(t.at).getUTCDay() === 0 && t.scale === "week")).toBe(true);
  });

  it("28 days or more between labels read as months", () => {
    expect(labelled(2).ticks[0]!.scale).toBe("month");
  });
});

// Far out, labels sit on week, month or year starts and carry the year where it changes.
describe("labels over scales", () => {
  const textMeasure = (text: string) => text.length * 6;
  const from = Date.UTC(2025, 9, 7);
  const to = Date.UTC(2029, 4, 20);
  const startOf: Record<string, (d: Date) => boolean> = {
    week: (d) => d.getUTCDay() === 0,
    month: (d) => d.getUTCDate() === 1,
    year: (d) => d.getUTCDate() === 1 && d.getUTCMonth() === 0,
  };
  const cases = [
    { pxPerDay: 17, unit: "week", first: "Sun, Oct 12", yearLabel: "Sun, Jan 4, 2026" },
    { pxPerDay: 12, unit: "week", first: "Sun, Oct 12", yearLabel: "Sun, Jan 4, 2026" },
    { pxPerDay: 8, unit: "week", first: "Sun, Oct 12", yearLabel: "Sun, Jan 4, 2026" },
    { pxPerDay: 6, unit: "month", first: "Nov", yearLabel: "Jan 2026" },
    { pxPerDay: 2, unit: "month", first: "Nov", yearLabel: "Jan 2026" },
    { pxPerDay: 0.8, unit: "month", first: "Jan 2026", yearLabel: "Jan 2027" },
    { pxPerDay: 0.1, unit: "year", first: "2026", yearLabel: "2028" },
  ] as const;

  for (const c of cases) {
    it(`at ${c.pxPerDay} px a day labels fall on ${c.unit} starts`, () => {
      const ticks = dayTicks(from, to, c.pxPerDay, from);
      const rule = labelRule(ticks, textMeasure);
      expect(rule.unit).toBe(c.unit);
      const shown = applyRule(ticks, rule).filter((t) => t.showLabel);
      expect(shown.length).toBeGreaterThan(1);
      expect(shown.every((t) => startOf[c.unit]!(new Date(t.at)))).toBe(true);
      expect(shown[0]!.label).toBe(c.first);
      expect(shown.map((t) => t.label)).toContain(c.yearLabel);
      // The year shows on a label exactly when it differs from the label before.
      for (let i = 1; i < shown.length; i++) {
        const changed = new Date(shown[i]!.at).getUTCFullYear() !== new Date(shown[i - 1]!.at).getUTCFullYear();
        expect(shown[i]!.label.includes(String(new Date(shown[i]!.at).getUTCFullYear())), shown[i]!.label).toBe(changed || c.unit === "year");
        if (c.unit === "month" && !changed) expect(shown[i]!.label).toMatch(/^[A-Z][a-z]{2}$/);
      }
      for (let i = 1; i < shown.length; i++) {
        const clear = shown[i]!.left - shown[i - 1]!.left - textMeasure(shown[i - 1]!.label) / 2 - textMeasure(shown[i]!.label) / 2;
        expect(clear).toBeGreaterThanOrEqual(MIN_LABEL_SPACE);
      }
    });
  }

  it("keeps the labels on the same days while the view pans", () => {
    const shownDays = (start: number) => {
      const ticks = dayTicks(start, start + 400 * DAY_MS, 3, start);
      return new Set(applyRule(ticks, labelRule(ticks, textMeasure)).filter((t) => t.showLabel).map((t) => t.at));
    };
    const a = shownDays(from);
    const b = shownDays(from + 11 * DAY_MS);
    const common = [...a].filter((at) => at >= from + 11 * DAY_MS && at <= from + 400 * DAY_MS);
    expect(common.length).toBeGreaterThan(3);
    expect(common.every((at) => b.has(at))).toBe(true);
  });
});

describe("day lines", () => {
  const ticksAt = (pxPerDay: number): Tick[] => {
    const ticks = dayTicks(mar(1), mar(1) + 200 * DAY_MS, pxPerDay, mar(1));
    return applyRule(ticks, labelRule(ticks, (t) => t.length * 6));
  };
  for (const { pxPerDay, everyDay } of [
    { pxPerDay: 52, everyDay: true },
    { pxPerDay: 4, everyDay: true },
    { pxPerDay: 3.9, everyDay: false },
    { pxPerDay: 0.8, everyDay: false },
  ]) {
    it(`at ${pxPerDay} px a day ${everyDay ? "every day has a line" : "only labelled days have lines, none closer than 4 px"}`, () => {
      const ticks = ticksAt(pxPerDay);
      const lines = linesOfDayTicks(ticks, pxPerDay);
      if (everyDay) expect(lines).toHaveLength(ticks.length);
      else expect(lines.map((l) => l.at)).toEqual(ticks.filter((t) => t.showLabel).map((t) => t.at));
      expect(lines.every((l) => l.day && l.major === ticks.find((t) => t.at === l.at)!.showLabel)).toBe(true);
      for (let i = 1; i < lines.length; i++) expect(lines[i]!.left - lines[i - 1]!.left).toBeGreaterThanOrEqual(4 - 1e-9);
    });
  }
});

describe("hour labels", () => {
  it("at 168 px a day no 8 px line step fits, so lines follow the hour step", () => {
    const ticks = applyRule(dayTicks(mar(2), mar(2), 168, mar(2)), { unit: "day", step: 1 });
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
