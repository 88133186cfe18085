import { describe, expect, it } from "vitest";
import { slot } from "../layout/testSlots";
import { ATTENTION_MS, POLL_MS, attentionReached, isAskable, poll, questionTitle, startWatch } from "./attention";

describe("which slots are asked about", () => {
  it.each([
    ["one's own pending slot", slot("a", "04T09:00", 1), "p1", true],
    ["one's own slot back for rework", slot("a", "04T09:00", 1, { status: "return" }), "p1", true],
    ["another person's slot", slot("a", "04T09:00", 1), "p2", false],
    ["a started slot", slot("a", "04T09:00", 1, { status: "started" }), "p1", false],
    ["a done slot", slot("a", "04T09:00", 1, { status: "done" }), "p1", false],
    ["an Offline slot", slot("a", "04T09:00", 1, { delta: "d1" }), "p1", false],
    ["nobody signed in", slot("a", "04T09:00", 1), null, false],
    ["no slot", null, "p1", false],
  ] as const)("%s: %s", (_name, s, me, askable) => {
    expect(isAskable(s, me)).toBe(askable);
  });
});

describe("counted attention", () => {
  const opened = 1_000_000;
  const start = () => startWatch(slot("a", "04T09:00", 1), opened, 0);

  /** Polls every 5 s for `polls` times, attentive by the pattern. */
  function run(polls: number, attentive: (i: number) => boolean) {
    let w = start();
    let asked = -1;
    for (let i = 1; i <= polls && asked < 0; i += 1) {
      w = poll(w, i * POLL_MS, attentive(i));
      if (attentionReached(w)) asked = i;
    }
    return { w, asked };
  }

  it("asks after five minutes of attention, within one poll", () => {
    expect(run(100, () => true).asked).toBe(ATTENTION_MS / POLL_MS);
  });

  it("time without focus or out of sight does not count", () => {
    // Every other poll away: twice as long.
    expect(run(200, (i) => i % 2 === 0).asked).toBe((2 * ATTENTION_MS) / POLL_MS);
    expect(run(100, () => false).asked).toBe(-1);
  });

  it("a long gap between polls counts whole when attentive (a throttled timer)", () => {
    const w = poll(start(), ATTENTION_MS + 10, true);
    expect(attentionReached(w)).toBe(true);
    expect(w.openedAt).toBe(opened);
  });

  it("a clock that steps back adds nothing", () => {
    const w = poll(poll(start(), 10_000, true), 4_000, true);
    expect(w.attention).toBe(10_000);
  });

  it("names the task in the question", () => {
    expect(questionTitle("Homepage")).toBe("Are you working on Homepage?");
    expect(questionTitle("")).toBe("Are you working on this task?");
  });
});
