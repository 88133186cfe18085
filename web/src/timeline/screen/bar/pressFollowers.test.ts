// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { contextMenusBlocked } from "../contextMenuBlock";
import { followResize, watchDrift } from "./pressFollowers";

const pointer = (type: string, init: PointerEventInit = {}) => window.dispatchEvent(new PointerEvent(type, { bubbles: true, cancelable: true, ...init }));

// Each pull leaves its click swallower for one task: run it out between tests.
beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.runAllTimers();
  vi.useRealTimers();
});

describe("following a handle's pull", () => {
  function pull() {
    const moves: number[] = [];
    const done: boolean[] = [];
    followResize({ move: (ev) => moves.push(ev.clientX), done: (cancelled) => done.push(cancelled) });
    return { moves, done };
  }

  it("follows the moves until the left button is released, then no more", () => {
    const p = pull();
    pointer("pointermove", { clientX: 10 });
    pointer("pointerup", { button: 1 });
    pointer("pointermove", { clientX: 20 });
    pointer("pointerup", { button: 0 });
    pointer("pointermove", { clientX: 30 });
    pointer("pointerup", { button: 0 });
    expect(p).toEqual({ moves: [10, 20], done: [false] });
  });

  it("swallows the click that follows the release, and only that one", () => {
    pull();
    const clicks = vi.fn();
    document.body.addEventListener("click", clicks);
    pointer("pointerup", { button: 0 });
    document.body.dispatchEvent(new MouseEvent("click", { bubbles: true }));
    vi.runAllTimers();
    document.body.dispatchEvent(new MouseEvent("click", { bubbles: true }));
    document.body.removeEventListener("click", clicks);
    expect(clicks).toHaveBeenCalledTimes(1);
  });

  it.each([
    { name: "a right press", cancel: () => new PointerEvent("pointerdown", { button: 2, bubbles: true, cancelable: true }) },
    { name: "a context menu", cancel: () => new MouseEvent("contextmenu", { button: 2, bubbles: true, cancelable: true }) },
  ])("is cancelled by $name, which opens no menu", ({ cancel }) => {
    const p = pull();
    const ev = cancel();
    const reached = vi.fn();
    document.body.addEventListener(ev.type, reached);
    document.body.dispatchEvent(ev);
    document.body.removeEventListener(ev.type, reached);
    pointer("pointermove", { clientX: 40 });
    pointer("pointerup", { button: 0 });
    expect(p).toEqual({ moves: [], done: [true] });
    expect(ev.defaultPrevented).toBe(true);
    expect(reached).not.toHaveBeenCalled();
    expect(contextMenusBlocked()).toBe(true);
  });

  it("lets a left press through", () => {
    const p = pull();
    pointer("pointerdown", { button: 0 });
    pointer("pointerup", { button: 0 });
    expect(p.done).toEqual([false]);
  });
});

describe("a press on a past bar", () => {
  it("tells once when it drifts 4 px, and not after its release", () => {
    const told = vi.fn();
    watchDrift(100, 100, told);
    pointer("pointermove", { clientX: 102, clientY: 102 });
    expect(told).not.toHaveBeenCalled();
    pointer("pointermove", { clientX: 103, clientY: 103 });
    pointer("pointermove", { clientX: 110, clientY: 100 });
    expect(told).toHaveBeenCalledTimes(1);
    pointer("pointerup");
    const again = vi.fn();
    watchDrift(0, 0, again);
    pointer("pointerup");
    pointer("pointermove", { clientX: 50, clientY: 0 });
    expect(again).not.toHaveBeenCalled();
  });
});
