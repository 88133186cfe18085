import { describe, expect, it } from "vitest";
import { lengthLabel } from "./paneTexts";

describe("length label", () => {
  it.each([
    [0, "0m"],
    [15 * 60_000, "15m"],
    [60 * 60_000, "1h"],
    [90 * 60_000, "1h 30m"],
    [16 * 3_600_000, "16h"],
    [59 * 60_000 + 31_000, "1h"],
    [29_000, "0m"],
    [-60_000, "0m"],
  ])("%i ms reads %s", (ms, text) => {
    expect(lengthLabel(ms)).toBe(text);
  });
});
