import { describe, expect, it } from "vitest";
import { enterStep } from "./enterKeys";

function run(keys: [string, number, boolean?][]): string[] {
  let last = 0;
  return keys.map(([key, t, shift]) => {
    const s = enterStep(key, !!shift, t, last);
    last = s.lastEnter;
    return s.kind;
  });
}

describe("enterStep", () => {
  it.each([
    ["499 ms apart is a double Enter", [["Enter", 1000], ["Enter", 1499]], ["lone", "double"]],
    ["500 ms apart are two new lines", [["Enter", 1000], ["Enter", 1500]], ["lone", "lone"]],
    ["Shift+Enter between breaks it", [["Enter", 1000], ["Enter", 1100, true], ["Enter", 1200]], ["lone", "other", "lone"]],
    ["another key between breaks it", [["Enter", 1000], ["a", 1100], ["Enter", 1200]], ["lone", "other", "lone"]],
    ["Backspace between keeps it", [["Enter", 1000], ["Backspace", 1100], ["Enter", 1200]], ["lone", "other", "double"]],
    ["a third quick Enter starts over", [["Enter", 1000], ["Enter", 1100], ["Enter", 1200]], ["lone", "double", "lone"]],
  ] as const)("%s", (_n, keys, kinds) => {
    expect(run(keys as unknown as [string, number, boolean?][])).toEqual(kinds);
  });
});
