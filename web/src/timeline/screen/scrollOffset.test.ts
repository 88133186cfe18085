import { afterEach, describe, expect, it, vi } from "vitest";
import { SCROLL_REST_MS, ScrollOffset } from "./useCanvasSize";

describe("the rows' scroll offset", () => {
  afterEach(() => vi.useRealTimers());

  it("counts as scrolling from a change until it has rested, telling its listeners of both", () => {
    vi.useFakeTimers();
    const scroll = new ScrollOffset();
    const heard: [number, boolean][] = [];
    scroll.subscribe(() => heard.push([scroll.get(), scroll.scrolling()]));
    scroll.set(0);
    expect(heard).toEqual([]);
    scroll.set(80);
    vi.advanceTimersByTime(SCROLL_REST_MS - 1);
    scroll.set(160);
    vi.advanceTimersByTime(SCROLL_REST_MS - 1);
    expect(scroll.scrolling()).toBe(true);
    vi.advanceTimersByTime(1);
    expect(heard).toEqual([
      [80, true],
      [160, true],
      [160, false],
    ]);
    scroll.set(240);
    scroll.dispose();
    vi.advanceTimersByTime(SCROLL_REST_MS);
    expect(heard.at(-1)).toEqual([240, true]);
  });
});
