import { describe, expect, it } from "vitest";
import { FrameCostMeter, nextSliceBars, RELAY_FRAME_MS, SLICE_BARS, WHEEL_QUIET_MS, wheelQuiet } from "./relayPace";

describe("how many bars the next slice may draw", () => {
  const { least, most } = SLICE_BARS;
  it.each([
    { name: "unmeasured, as many as before", bars: 48, frameMs: null, next: 48 },
    { name: "a frame well inside its share, a few more", bars: 48, frameMs: RELAY_FRAME_MS / 2, next: 48 * 1.2 },
    { name: "a frame near its share, as many as before", bars: 48, frameMs: RELAY_FRAME_MS * 0.9, next: 48 },
    { name: "a frame over its share, as many fewer as it went over", bars: 48, frameMs: RELAY_FRAME_MS * 1.5, next: 32 },
    { name: "a frame far over, at most half as many", bars: 48, frameMs: RELAY_FRAME_MS * 10, next: 24 },
    { name: "never fewer than the least", bars: least, frameMs: 50, next: least },
    { name: "never more than the most", bars: most, frameMs: 1, next: most },
  ])("$name", ({ bars, frameMs, next }) => {
    expect(nextSliceBars(bars, frameMs)).toBeCloseTo(next, 9);
  });
});

describe("whether the wheel has rested long enough for a new scale", () => {
  it.each([
    { name: "no turn heard", now: 100, last: null, quiet: true },
    { name: "a turn in this frame", now: 100, last: 95, quiet: false },
    { name: "a turn just short of the rest", now: 100, last: 100 - WHEEL_QUIET_MS + 1, quiet: false },
    { name: "a turn the rest ago", now: 100, last: 100 - WHEEL_QUIET_MS, quiet: true },
  ])("$name", ({ now, last, quiet }) => {
    expect(wheelQuiet(now, last)).toBe(quiet);
  });
});

describe("a frame's cost as the relay reads it", () => {
  // A channel whose messages arrive when the test says the frame is drawn.
  function heldChannel() {
    let queued = 0;
    const channel = {
      port1: { onmessage: null as ((ev: MessageEvent) => void) | null, close() {} },
      port2: { postMessage: () => void queued++, close() {} },
    };
    const drawn = () => {
      for (; queued > 0; queued--) channel.port1.onmessage?.(new MessageEvent("message"));
    };
    return { channel, drawn };
  }

  it("is read once the frame is drawn, and only once", () => {
    let now = 10;
    const { channel, drawn } = heldChannel();
    const meter = new FrameCostMeter(() => now, channel);
    expect(meter.take()).toBeNull();
    meter.drewFrom(4);
    expect(meter.take()).toBeNull();
    now = 16;
    drawn();
    expect(meter.take()).toBe(12);
    expect(meter.take()).toBeNull();
  });

  it("belongs to the slice that drew last, not an earlier one still queued", () => {
    let now = 0;
    const { channel, drawn } = heldChannel();
    const meter = new FrameCostMeter(() => now, channel);
    meter.drewFrom(0);
    meter.drewFrom(20);
    now = 26;
    drawn();
    expect(meter.take()).toBe(6);
  });
});
