import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DOUBLE_CLICK_MS, RowClickClose } from "./rowClickClose";

describe("closing the pane by a click on a row's track", () => {
  let closed = 0;
  let closer: RowClickClose;
  beforeEach(() => {
    vi.useFakeTimers();
    closed = 0;
    closer = new RowClickClose({ set: (run, ms) => setTimeout(run, ms), clear: (h) => clearTimeout(h as number) }, () => {
      closed += 1;
    });
  });
  afterEach(() => vi.useRealTimers());

  it("a single click closes once the double-click interval has passed", () => {
    closer.trackClick(1);
    vi.advanceTimersByTime(DOUBLE_CLICK_MS - 1);
    expect(closed).toBe(0);
    vi.advanceTimersByTime(1);
    expect(closed).toBe(1);
    vi.advanceTimersByTime(10 * DOUBLE_CLICK_MS);
    expect(closed).toBe(1);
  });

  it.each([
    ["a double click on the track", (c: RowClickClose) => (c.trackClick(1), c.trackClick(2))],
    ["a double click whose second click lands elsewhere", (c: RowClickClose) => (c.trackClick(1), c.repeatClick())],
    ["a triple click", (c: RowClickClose) => (c.trackClick(1), c.trackClick(2), c.trackClick(3))],
    ["a click and then the pane taken elsewhere", (c: RowClickClose) => (c.trackClick(1), c.cancel())],
  ])("%s leaves the pane open", (_name, clicks) => {
    clicks(closer);
    vi.advanceTimersByTime(10 * DOUBLE_CLICK_MS);
    expect(closed).toBe(0);
  });

  it("two single clicks further apart than the interval: the first closes", () => {
    closer.trackClick(1);
    vi.advanceTimersByTime(DOUBLE_CLICK_MS + 100);
    expect(closed).toBe(1);
  });
});
