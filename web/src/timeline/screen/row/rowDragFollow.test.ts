// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { contextMenusBlocked } from "../contextMenuBlock";
import { COPYING_CLASS, RowDragFollow, type DragAt } from "./rowDragFollow";

const press = (init: PointerEventInit = {}) => new PointerEvent("pointerdown", { button: 0, bubbles: true, cancelable: true, ...init });
const copying = () => document.documentElement.classList.contains(COPYING_CLASS);

function follow() {
  const reports: DragAt[] = [];
  const f = new RowDragFollow((at) => reports.push({ ...at }));
  return { f, reports };
}

let live: RowDragFollow | null = null;
afterEach(() => {
  live?.stop();
  live = null;
});

describe("following a bar's drag", () => {
  it("reports the bar's place on each move, moved by the press's offset", () => {
    const { f, reports } = follow();
    live = f;
    f.start("a", press({ clientX: 100, clientY: 50 }));
    f.move({ x: -10, y: -5 }, 240, new PointerEvent("pointermove", { clientX: 130, clientY: 70 }));
    expect(reports).toEqual([{ id: "a", copy: false, x: 120, y: 65, left: 240 }]);
  });

  it("starts as a copy with Alt held at the press", () => {
    const { f } = follow();
    live = f;
    f.start("a", press({ altKey: true }));
    expect(copying()).toBe(true);
  });

  it("turns into a copy and back with Alt, reporting only a key's change", () => {
    const { f, reports } = follow();
    live = f;
    f.start("a", press({ clientX: 10, clientY: 20 }));
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Alt", altKey: true }));
    expect([copying(), reports.map((r) => r.copy)]).toEqual([true, [true]]);
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Alt", altKey: true }));
    expect(reports.length).toBe(1);
    // Let go while the pointer moved: the cursor follows, the next move reports it.
    window.dispatchEvent(new PointerEvent("pointermove", { altKey: false }));
    expect([copying(), reports.length]).toEqual([false, 1]);
  });

  it("is cancelled by a right press as by Escape, and no menu opens", () => {
    const { f } = follow();
    live = f;
    f.start("a", press());
    const escapes = vi.fn();
    document.addEventListener("keydown", escapes);
    const right = press({ button: 2 });
    window.dispatchEvent(right);
    document.removeEventListener("keydown", escapes);
    expect(escapes.mock.calls.map(([e]) => (e as KeyboardEvent).key)).toEqual(["Escape"]);
    expect(right.defaultPrevented).toBe(true);
    expect(contextMenusBlocked()).toBe(true);
  });

  it("once stopped, hears nothing and leaves the cursor alone", () => {
    const { f, reports } = follow();
    f.start("a", press({ altKey: true }));
    f.stop();
    expect([f.id, copying()]).toEqual([null, false]);
    const escapes = vi.fn();
    document.addEventListener("keydown", escapes);
    window.dispatchEvent(press({ button: 2 }));
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Alt", altKey: true }));
    f.move({ x: 0, y: 0 }, 0, new PointerEvent("pointermove"));
    document.removeEventListener("keydown", escapes);
    expect([escapes.mock.calls.length, reports.length, copying()]).toEqual([0, 0, false]);
  });
});
