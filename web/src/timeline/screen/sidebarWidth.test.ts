import { describe, expect, it } from "vitest";
import { clampSidebarWidth, storedSidebarWidth } from "./sidebarWidth";

describe("label column width", () => {
  it.each<[string, string | null, number]>([
    ["nothing stored gives the default", null, 312],
    ["a stored width within bounds is kept", "400", 400],
    ["a fraction is rounded", "400.6", 401],
    ["too wide reads as the widest", "900", 560],
    ["too narrow reads as the narrowest", "12", 280],
    ["text that is not a number gives the default", "wide", 312],
    ["0 gives the default", "0", 312],
    ["an empty text gives the default", "", 312],
    ["infinity gives the default", "Infinity", 312],
  ])("%s", (_n, text, want) => {
    expect(storedSidebarWidth(text, 312)).toBe(want);
  });

  it.each([
    [279.4, 280],
    [561, 560],
    [333.5, 334],
  ])("setting %d keeps %d", (value, want) => {
    expect(clampSidebarWidth(value)).toBe(want);
  });
});
