import { describe, expect, it } from "vitest";
import { formatDate, formatMinutes, formatMonthDay } from "./formats";

describe("formatMinutes", () => {
  it.each([
    [0, "24", "0:00"],
    [0, "12", "12:00 AM"],
    [545, "24", "9:05"],
    [945, "24", "15:45"],
    [945, "12", "3:45 PM"],
    [765, "12", "12:45 PM"],
    [1500, "24", "25:00"],
    [1440, "12", "12:00 AM"],
    [-30, "24", "0:00"],
    [59.9, "24", "0:59"],
  ] as const)("%d minutes in format %s give %s", (minutes, format, text) => {
    expect(formatMinutes(minutes, format)).toBe(text);
  });
});

describe("dates", () => {
  it("writes the month name and the unpadded day", () => {
    expect(formatMonthDay(2, 5)).toBe("Mar 5");
    expect(formatDate(Date.parse("2024-12-31T23:59:00Z"))).toBe("Dec 31");
  });
});
