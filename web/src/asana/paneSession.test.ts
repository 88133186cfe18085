import { describe, expect, it } from "vitest";
import type { PaneRect } from "./paneGeometry";
import { PaneSession, TASK_CHECK_MS, type PaneClock, type PaneShell } from "./paneSession";

const RECT: PaneRect = { x: 900, y: 120, width: 540, height: 600 };

/** A clock whose intervals run only when the test moves time. */
function fakeClock(): PaneClock & { advance(ms: number): void; live(): number } {
  let now = 0;
  let next = 1;
  const timers = new Map<number, { run: () => void; every: number; due: number }>();
  return {
    setInterval(run, every) {
      const id = next++;
      timers.set(id, { run, every, due: now + every });
      return id;
    },
    clearInterval(handle) {
      timers.delete(handle as number);
    },
    advance(ms) {
      const end = now + ms;
      for (;;) {
        const due = [...timers.values()].filter((t) => t.due <= end).sort((a, b) => a.due - b.due)[0];
        if (!due) break;
        now = due.due;
        due.due += due.every;
        due.run();
      }
      now = end;
    },
    live: () => timers.size,
  };
}

function setup() {
  const sent: string[] = [];
  const shell: PaneShell = {
    open: (url, r) => sent.push(`open ${url} ${r.x},${r.y} ${r.width}x${r.height}`),
    bounds: (r) => sent.push(`bounds ${r.x},${r.y} ${r.width}x${r.height}`),
    visible: (v) => sent.push(`visible ${v}`),
    close: () => sent.push("close"),
  };
  const checks: string[] = [];
  const clock = fakeClock();
  const session = new PaneSession(shell, clock, (gid) => checks.push(gid));
  return { sent, checks, clock, session };
}

const clear = { resizing: false, covered: false };

describe("placing the native view", () => {
  it("opens at the rectangle and sends no visibility until it must change", () => {
    const { sent, session } = setup();
    session.show("https://app.asana.com/0/0/1234567/f", RECT);
    expect(session.want(clear)).toBe(true);
    expect(session.want(clear)).toBe(true);
    expect(sent).toEqual(["open https://app.asana.com/0/0/1234567/f 900,120 540x600"]);
  });

  it("hides under a cover or a resize drag and shows again once, in order", () => {
    const { sent, session } = setup();
    session.show("https://app.asana.com/0/0/1", RECT);
    sent.length = 0;
    for (const v of [
      { resizing: false, covered: true },
      { resizing: false, covered: true },
      { resizing: true, covered: false },
      { resizing: true, covered: true },
      clear,
      clear,
    ])
      session.want(v);
    expect(sent).toEqual(["visible false", "visible true"]);
  });

  it("hides at once when a cover is there at opening", () => {
    const { sent, session } = setup();
    session.show("https://app.asana.com/0/0/1", RECT);
    expect(session.want({ resizing: false, covered: true })).toBe(false);
    expect(sent.slice(1)).toEqual(["visible false"]);
    expect(session.shown).toBe(false);
  });

  it("a new url is placed again and counts as shown", () => {
    const { sent, session } = setup();
    session.show("https://app.asana.com/0/0/1", RECT);
    session.want({ resizing: false, covered: true });
    session.show("https://app.asana.com/0/0/2", RECT);
    session.want(clear);
    expect(sent).toEqual([
      "open https://app.asana.com/0/0/1 900,120 540x600",
      "visible false",
      "open https://app.asana.com/0/0/2 900,120 540x600",
    ]);
  });

  it("follows the body only while open, and sends nothing once closed", () => {
    const { sent, session } = setup();
    session.follow(RECT);
    session.want(clear);
    session.show("https://app.asana.com/0/0/1", RECT);
    session.follow({ ...RECT, x: 880, width: 560 });
    session.close();
    session.follow(RECT);
    session.want({ resizing: false, covered: true });
    expect(sent).toEqual(["open https://app.asana.com/0/0/1 900,120 540x600", "bounds 880,120 560x600", "close"]);
    expect(session.shown).toBe(false);
  });

  it("forgets the visibility at close, so a hidden view reopens shown", () => {
    const { sent, session } = setup();
    session.show("https://app.asana.com/0/0/1", RECT);
    session.want({ resizing: false, covered: true });
    session.close();
    session.show("https://app.asana.com/0/0/1", RECT);
    session.want(clear);
    expect(sent.at(-1)).toBe("open https://app.asana.com/0/0/1 900,120 540x600");
  });
});

describe("task check", () => {
  it("checks every 30 seconds, not at opening", () => {
    const { checks, clock, session } = setup();
    session.watch("111111");
    expect(checks).toEqual([]);
    clock.advance(TASK_CHECK_MS - 1);
    expect(checks).toEqual([]);
    clock.advance(1);
    clock.advance(2 * TASK_CHECK_MS);
    expect(checks).toEqual(["111111", "111111", "111111"]);
  });

  it("checks the old task once more when the task changes, then only the new one", () => {
    const { checks, clock, session } = setup();
    session.watch("111111");
    clock.advance(TASK_CHECK_MS);
    session.watch("222222");
    clock.advance(TASK_CHECK_MS);
    expect(checks).toEqual(["111111", "111111", "222222"]);
    expect(clock.live()).toBe(1);
  });

  it("watching the same task again keeps its timer", () => {
    const { checks, clock, session } = setup();
    session.watch("111111");
    clock.advance(TASK_CHECK_MS / 2);
    session.watch("111111");
    clock.advance(TASK_CHECK_MS / 2);
    expect(checks).toEqual(["111111"]);
  });

  it("stops with one last check at close, and none for a pane without a task", () => {
    const { checks, clock, session } = setup();
    session.show("https://app.asana.com/0/0/1", RECT);
    session.watch(null);
    session.watch("333333");
    session.close();
    clock.advance(5 * TASK_CHECK_MS);
    expect(checks).toEqual(["333333"]);
    expect(clock.live()).toBe(0);
  });
});
