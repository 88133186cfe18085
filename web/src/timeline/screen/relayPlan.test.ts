import { describe, expect, it } from "vitest";
import { relayWeight, type RowLayout } from "./relayPlan";

describe("how many bars a step of the relay draws", () => {
  // One slot every 10 time units: a span [from, to] meets those starting in it.
  const count = (from: number, to: number) => Math.max(0, Math.floor(to / 10) - Math.ceil(from / 10) + 1);
  const win = { base: 0, from: 0, to: 100 };
  const whole: RowLayout = { window: win, pxPerDay: 50 };
  const reaching = (from: number, to: number, pxPerDay = 50): RowLayout => ({ window: win, pxPerDay, reach: { from, to } });
  it.each([
    { name: "a new row mounts what it reaches", current: undefined, next: reaching(30, 70), bars: 5 },
    { name: "a row waiting for its bars mounts what it reaches", current: { ...whole, pending: true }, next: reaching(30, 70), bars: 5 },
    { name: "at a new scale, the bars in reach are placed again (the rest wait)", current: { window: win, pxPerDay: 40 }, next: reaching(30, 70), bars: 5 },
    { name: "at a new base, likewise", current: { window: { ...win, base: -50 }, pxPerDay: 50 }, next: reaching(30, 70), bars: 5 },
    { name: "a reach grown each way draws only what it adds", current: reaching(30, 70), next: reaching(20, 80), bars: 2 },
    { name: "the whole row after its reach draws what lay beyond", current: reaching(10, 90), next: whole, bars: 2 },
    { name: "a step to a waiting layout draws nothing", current: whole, next: { ...whole, pending: true }, bars: 0 },
  ])("$name", ({ current, next, bars }) => {
    expect(relayWeight(current, next, count)).toBe(bars);
  });
});
