import { describe, expect, it } from "vitest";
import { inHolidayRange } from "../timeline/axis/holidays";
import { BAD_DAY, holidayChipText, readDayMonth, readHolidayRange } from "./holidayInput";

describe("readDayMonth", () => {
  it.each([
    ["24/12", [12, 24]],
    ["5.3", [3, 5]],
    [" 2 - 1 ", [1, 2]],
    ["29/02", [2, 29]],
    ["31/12", [12, 31]],
    ["30/02", null],
    ["31/04", null],
    ["0/5", null],
    ["12/13", null],
    ["24/12/2026", null],
    ["24 12", null],
    ["", null],
  ] as const)("%j reads %j", (text, value) => {
    expect(readDayMonth(text)).toEqual(value);
  });
});

describe("readHolidayRange", () => {
  it.each([
    ["one day", "5.3", null, [3, 5, 3, 5]],
    ["a range", "24/12", "02/01", [12, 24, 1, 2]],
    ["a bad start", "30/02", "01/03", BAD_DAY],
    ["a bad end", "01/03", "31/04", BAD_DAY],
  ] as const)("%s", (_name, from, to, range) => {
    expect(readHolidayRange(from, to)).toEqual(range);
  });

  it("a range over New Year shades the end of one year and the start of the next", () => {
    const range = readHolidayRange("24/12", "02/01");
    if (typeof range === "string") throw new Error(range);
    const holidays = { mode: "none" as const, ranges: [range], workers: [] };
    const day = (iso: string) => Date.parse(`${iso}T00:00:00Z`);
    expect(["2026-12-23", "2026-12-24", "2026-12-31", "2027-01-01", "2027-01-02", "2027-01-03"].map((d) => inHolidayRange(holidays, day(d)))).toEqual([
      false,
      true,
      true,
      true,
      true,
      false,
    ]);
  });
});

describe("holidayChipText", () => {
  it.each([
    [[3, 5, 3, 5], "Mar 5"],
    [[3, 5, 3, 8], "Mar 5 - Mar 8"],
    [[12, 24, 1, 2], "Dec 24 - Jan 2"],
  ] as const)("%j reads %s", (range, text) => {
    expect(holidayChipText([...range])).toBe(text);
  });
});
