// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BarDragStore, followBarPress, type BarDragReport } from "./barDrag";

function pointer(type: string, x: number, y = 10, extra: Record<string, unknown> = {}): PointerEvent {
  const { button = 0, isPrimary = true } = extra as { button?: number; isPrimary?: boolean };
  const e = new MouseEvent(type, { clientX: x, clientY: y, bubbles: true, cancelable: true, button });
  Object.defineProperty(e, "isPrimary", { value: isPrimary });
  return e as PointerEvent;
}

describe("bar drag", () => {
  let bar: HTMLElement;
  let calls: string[];
  let report: BarDragReport;
  let store: BarDragStore;
  beforeEach(() => {
    vi.useFakeTimers();
    document.body.innerHTML = '<div data-slot-bar data-slot-id="s1" data-draggable><span id="label">Task</span></div><div data-slot-bar data-slot-id="past"></div>';
    bar = document.querySelector('[data-slot-id="s1"]')!;
    calls = [];
    store = new BarDragStore();
    report = {
      start: (id) => calls.push(`start ${id}`),
      move: (id, d, left) => calls.push(`move ${id} ${d.x},${d.y} ${left}`),
      end: (id) => calls.push(`end ${id}`),
      cancel: (id) => calls.push(`cancel ${id}`),
      released: (id) => calls.push(`released ${id}`),
    };
  });
  afterEach(() => {
    // Ends every press still followed and the click guards of the last ones.
    document.dispatchEvent(pointer("pointerup", 0));
    vi.runAllTimers();
    vi.useRealTimers();
  });

  const press = (target: Element, extra: Record<string, unknown> = {}) => {
    const e = pointer("pointerdown", 100, 10, extra);
    Object.defineProperty(e, "target", { value: target });
    return followBarPress(e, report, store);
  };

  it("starts past 6 px of travel, follows the pointer and ends on release", () => {
    expect(press(document.getElementById("label")!)).toBe(true);
    document.dispatchEvent(pointer("pointermove", 104));
    expect(calls).toEqual([]);
    document.dispatchEvent(pointer("pointermove", 110, 12));
    expect(store.getState()).toEqual({ id: "s1", dx: 10, dy: 2 });
    document.dispatchEvent(pointer("pointerup", 110, 12));
    expect(calls).toEqual(["start s1", "move s1 10,2 10", "end s1", "released s1"]);
    expect(store.getState().id).toBeNull();
  });

  it("swallows the click of the release after a drag, not after a plain press", () => {
    const clicked = vi.fn();
    bar.addEventListener("click", clicked);
    press(bar);
    document.dispatchEvent(pointer("pointerup", 100));
    bar.dispatchEvent(new MouseEvent("click", { bubbles: true }));
    expect(clicked).toHaveBeenCalledTimes(1);
    press(bar);
    document.dispatchEvent(pointer("pointermove", 120));
    document.dispatchEvent(pointer("pointerup", 120));
    bar.dispatchEvent(new MouseEvent("click", { bubbles: true }));
    expect(clicked).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(60);
    bar.dispatchEvent(new MouseEvent("click", { bubbles: true }));
    expect(clicked).toHaveBeenCalledTimes(2);
  });

  it("Escape cancels a drag under way; a cancelled press that never started reports only its release", () => {
    press(bar);
    document.dispatchEvent(pointer("pointermove", 130));
    document.dispatchEvent(new KeyboardEvent("keydown", { code: "Escape", key: "Escape" }));
    document.dispatchEvent(pointer("pointermove", 150));
    document.dispatchEvent(pointer("pointerup", 150));
    expect(calls).toEqual(["start s1", "move s1 30,0 30", "cancel s1", "released s1"]);
    calls = [];
    press(bar);
    document.dispatchEvent(new KeyboardEvent("keydown", { code: "Escape", key: "Escape" }));
    document.dispatchEvent(pointer("pointermove", 150));
    expect(calls).toEqual(["released s1"]);
  });

  it("releases a plain press once, on the pointer's release", () => {
    press(bar);
    document.dispatchEvent(pointer("pointermove", 103));
    expect(calls).toEqual([]);
    document.dispatchEvent(pointer("pointerup", 103));
    document.dispatchEvent(pointer("pointerup", 103));
    expect(calls).toEqual(["released s1"]);
  });

  it("ignores a press that is not a left press of the main pointer on a draggable bar", () => {
    expect(press(document.querySelector('[data-slot-id="past"]')!)).toBe(false);
    expect(press(document.body)).toBe(false);
    expect(press(bar, { button: 2 })).toBe(false);
    expect(press(bar, { isPrimary: false })).toBe(false);
  });
});
