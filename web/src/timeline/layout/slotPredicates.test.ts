import { describe, expect, it } from "vitest";
import { doneLength, isPast, snapDuration, spanOf, withSpan } from "./slotPredicates";
import { at, H, slot } from "./testSlots";

const M = 60_000;

describe("slot predicates", () => {
  it.each([0, -5, Number.NaN])("a length of %s spans one quantum", (d) => {
    const s = slot("a", "04T09:00", 1, { durationMs: d });
    expect(spanOf(s)).toEqual([at("04T09:00"), at("04T09:15")]);
  });

  it("isPast is false for a slot that began yesterday and runs past now", () => {
    const now = at("05T10:00");
    expect(isPast(slot("a", "04T20:00", 16), now)).toBe(false);
    expect(isPast(slot("b", "04T09:00", 2), now)).toBe(true);
    expect(isPast(slot("c", "05T01:00", 1), now)).toBe(false);
  });

  it.each([
    [4 * H, 61 * M, 75 * M],
    [10 * M, 5 * M, 15 * M],
    [2 * H, 3 * H, 2 * H],
    [2 * H, -M, 15 * M],
  ])("doneLength(length %d, elapsed %d) = %d", (length, elapsed, kept) => {
    const start = at("04T09:00");
    expect(doneLength(start, length, start + elapsed)).toBe(kept);
  });

  it("snapDuration keeps at least one step and rounds halves up", () => {
    expect(snapDuration(0, H)).toBe(H);
    expect(snapDuration(1.5 * H, H)).toBe(2 * H);
    expect(snapDuration(1.49 * H, H)).toBe(H);
  });

  it("withSpan writes UTC text with milliseconds", () => {
    const s = withSpan(slot("a", "04T09:00", 1), at("04T10:00"), 2 * H);
    expect([s.startAt, s.endAt, s.durationMs]).toEqual(["2024-03-04T10:00:00.000Z", "2024-03-04T12:00:00.000Z", 2 * H]);
  });
});
