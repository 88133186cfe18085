import { describe, expect, it } from "vitest";
import type { TeamHolidays } from "../../transport/records";
import { DAY_MS } from "../layout/constants";
import { dayOffSpans, holidayTitle, isTeamHoliday, parseRangeDay, rangeText } from "./holidays";

const day = (y: number, m: number, d: number) => Date.UTC(y, m - 1, d);
const xmas: TeamHolidays = { mode: "none", ranges: [[12, 24, 1, 2]], workers: [] };

describe("team holidays", () => {
  it("a range over New Year covers both year ends", () => {
    expect(isTeamHoliday(xmas, "p", day(2025, 12, 31))).toBe(true);
    expect(isTeamHoliday(xmas, "p", day(2026, 1, 2))).toBe(true);
    expect(isTeamHoliday(xmas, "p", day(2026, 1, 3))).toBe(false);
    expect(isTeamHoliday(xmas, "p", day(2025, 12, 23))).toBe(false);
  });

  it("mode everyone makes no holidays; mode some spares only the listed workers", () => {
    expect(isTeamHoliday({ ...xmas, mode: "everyone" }, "p", day(2025, 12, 25))).toBe(false);
    expect(holidayTitle({ ...xmas, mode: "everyone" }, day(2025, 12, 25))).toBeNull();
    const some: TeamHolidays = { ...xmas, mode: "some", workers: ["w"] };
    expect(isTeamHoliday(some, "w", day(2025, 12, 25))).toBe(false);
    expect(isTeamHoliday(some, "p", day(2025, 12, 25))).toBe(true);
  });

  it("joins consecutive days of one kind into spans", () => {
    const spans = dayOffSpans(day(2025, 12, 19), day(2025, 12, 28), (d) => holidayTitle(xmas, d), true);
    expect(spans.map((s) => [s.kind, (s.endMs - s.startMs) / DAY_MS])).toEqual([
      ["weekend", 2],
      ["holiday", 5],
    ]);
  });

  it("reads and writes range days", () => {
    expect(parseRangeDay(" 29 / 02 ")).toEqual([2, 29]);
    expect(parseRangeDay("30.02")).toBeNull();
    expect(parseRangeDay("1-1")).toEqual([1, 1]);
    expect(parseRangeDay("1/13")).toBeNull();
    expect(rangeText([12, 24, 1, 2])).toBe("Dec 24 - Jan 2");
    expect(rangeText([5, 1, 5, 1])).toBe("May 1");
  });
});
