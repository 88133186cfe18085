import { describe, expect, it } from "vitest";
import { adminStatusChoices, lengthLabel, patchedDuration } from "./paneTexts";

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

describe("admin status choices", () => {
  it.each([
    ["pending", ["started", "return"]],
    ["return", ["pending", "started"]],
    ["done", ["pending", "return"]],
    ["started", []],
    ["blocked", []],
    ["reserved", []],
    ["missed", []],
  ] as const)("%s offers %j", (status, offered) => {
    expect(adminStatusChoices(status)).toEqual(offered);
  });
});

describe("patched duration", () => {
  it.each([
    ["longer task, longer piece", 3_600_000, 3_600_000, 7_200_000, 7_200_000],
    ["the piece takes the whole change", 1_800_000, 5_400_000, 3_600_000, 0 + 900_000],
    ["one piece of two shrinks by the difference", 3_600_000, 5_400_000, 3_600_000, 1_800_000],
    ["never below 15 minutes", 900_000, 900_000, 900_000, 900_000],
  ])("%s", (_, duration, current, chosen, result) => {
    expect(patchedDuration(duration, current, chosen)).toBe(result);
  });
});
