import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HoleTimers } from "./holeTimers";

describe("HoleTimers", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const setup = () => {
    const closed: string[] = [];
    let busy = false;
    const timers = new HoleTimers(() => busy, (id) => closed.push(id), 60_000);
    return { closed, timers, setBusy: (b: boolean) => (busy = b) };
  };

  it("closes a hole a minute after it is reported, and a snapshot reporting it again does not restart the minute", () => {
    const { closed, timers } = setup();
    timers.follow(["h1"]);
    vi.advanceTimersByTime(40_000);
    timers.follow(["h1", "h2"]);
    vi.advanceTimersByTime(19_999);
    expect(closed).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(closed).toEqual(["h1"]);
    vi.advanceTimersByTime(40_000);
    expect(closed).toEqual(["h1", "h2"]);
  });

  it("waits another minute while busy, then closes once", () => {
    const { closed, timers, setBusy } = setup();
    setBusy(true);
    timers.follow(["h1"]);
    vi.advanceTimersByTime(120_000);
    expect(closed).toEqual([]);
    setBusy(false);
    vi.advanceTimersByTime(60_000);
    expect(closed).toEqual(["h1"]);
    vi.advanceTimersByTime(600_000);
    expect(closed).toEqual(["h1"]);
  });

  it("a hole no longer reported is not closed; reported again, it waits a whole minute from then", () => {
    const { closed, timers } = setup();
    timers.follow(["h1"]);
    vi.advanceTimersByTime(50_000);
    timers.follow(undefined);
    vi.advanceTimersByTime(50_000);
    expect(closed).toEqual([]);
    timers.follow(["h1"]);
    vi.advanceTimersByTime(59_999);
    expect(closed).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(closed).toEqual(["h1"]);
  });

  it("closes nothing once disposed", () => {
    const { closed, timers } = setup();
    timers.follow(["h1", "h2"]);
    timers.dispose();
    vi.advanceTimersByTime(600_000);
    expect(closed).toEqual([]);
  });
});
