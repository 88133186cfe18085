// Following one drag of a row's bar, beyond what the press follower
// reports: Alt held or let go turns the move into a copy and back (the
// page's cursor says which), and a right press cancels the drag as Escape
// does, opening no menu. It knows the bar's last place for each report.

import { blockContextMenus } from "../contextMenuBlock";

/** Where the dragged bar is: the pointer's place moved by the press's offset, the bar's left edge, and whether it copies. */
export interface DragAt {
  id: string;
  copy: boolean;
  x: number;
  y: number;
  left: number;
}

/** The page's mark while a drag copies: its cursor (see the style sheet). */
export const COPYING_CLASS = "qv-copying";

export class RowDragFollow {
  private at: DragAt | null = null;
  private cleanup: (() => void) | null = null;

  /** `report` hears the bar's place after each move, and after Alt changes the copy by key. */
  constructor(private readonly report: (at: DragAt) => void) {}

  /** The slot being dragged, or null. */
  get id(): string | null {
    return this.at?.id ?? null;
  }

  start(id: string, activator: PointerEvent | undefined): void {
    const follow = (ev: KeyboardEvent | PointerEvent, byKey: boolean) => {
      const d = this.at;
      if (!d || d.copy === ev.altKey) return;
      d.copy = ev.altKey;
      document.documentElement.classList.toggle(COPYING_CLASS, d.copy);
      if (byKey) this.report(d);
    };
    const key = (ev: KeyboardEvent) => follow(ev, true);
    const move = (ev: PointerEvent) => follow(ev, false);
    const right = (ev: PointerEvent) => {
      if (ev.button !== 2) return;
      ev.preventDefault();
      ev.stopPropagation();
      blockContextMenus(800);
      document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", code: "Escape", bubbles: true }));
    };
    window.addEventListener("keydown", key, true);
    window.addEventListener("keyup", key, true);
    window.addEventListener("pointermove", move, true);
    window.addEventListener("pointerdown", right, true);
    const copy = !!activator?.altKey;
    document.documentElement.classList.toggle(COPYING_CLASS, copy);
    const x = activator?.clientX ?? 0;
    this.at = { id, copy, x, y: activator?.clientY ?? 0, left: x };
    this.cleanup = () => {
      window.removeEventListener("keydown", key, true);
      window.removeEventListener("keyup", key, true);
      window.removeEventListener("pointermove", move, true);
      window.removeEventListener("pointerdown", right, true);
    };
  }

  /** The pointer moved the bar: `delta` is the press's offset from the pointer, `left` the bar's new left edge. */
  move(delta: { x: number; y: number }, left: number, activator: PointerEvent): void {
    const d = this.at;
    if (!d) return;
    d.x = activator.clientX + delta.x;
    d.y = activator.clientY + delta.y;
    d.left = left;
    this.report(d);
  }

  /** The drag is over: the listeners go and the cursor is the page's again. */
  stop(): void {
    this.cleanup?.();
    this.cleanup = null;
    this.at = null;
    document.documentElement.classList.remove(COPYING_CLASS);
  }
}
