// A bar drag on one row, from the press on a bar: it starts once the pointer
// has travelled more than 6 px, follows the pointer, ends on release, and is
// cancelled by Escape, a resize of the window or the page being hidden. While
// pressed, the browser's own drag and context menu stay away; once started,
// the click that follows the release and any text selection are swallowed.
// The row reports each step; the dragged bar alone reads how far it has
// travelled, so a pointer move redraws one bar, not the row.

export const DRAG_START_PX = 6;

export interface BarDragReport {
  start(id: string, activator: PointerEvent): void;
  /** `delta`: the pointer's travel since the press; `left`: the bar's left edge moved by it. */
  move(id: string, delta: { x: number; y: number }, left: number, activator: PointerEvent): void;
  end(id: string): void;
  cancel(id: string): void;
  /**
   * The press ended, whether or not it became a drag: after `end` or
   * `cancel` when it did. Whatever the row took at the press is let go here.
   */
  released?(id: string): void;
}

type Listener = () => void;

/** Which bar is being dragged and how far it has travelled. */
export class BarDragStore {
  private state: { id: string | null; dx: number; dy: number } = { id: null, dx: 0, dy: 0 };
  private readonly listeners = new Set<Listener>();

  getState = () => this.state;

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  set(id: string | null, dx = 0, dy = 0): void {
    this.state = { id, dx, dy };
    this.listeners.forEach((l) => l());
  }
}

const preventDefault = (e: Event) => e.preventDefault();
const stopPropagation = (e: Event) => e.stopPropagation();

/**
 * Follows a press on a draggable bar (`[data-slot-bar][data-draggable]`).
 * Returns false when the press is not one to follow.
 */
export function followBarPress(press: PointerEvent, report: BarDragReport, store: BarDragStore): boolean {
  if (!press.isPrimary || press.button !== 0) return false;
  const bar = (press.target as Element | null)?.closest<HTMLElement>("[data-slot-bar]");
  if (!bar || !bar.hasAttribute("data-draggable")) return false;
  const id = bar.dataset.slotId ?? "";
  if (id === "") return false;
  const startLeft = bar.getBoundingClientRect().left;
  const doc = bar.ownerDocument;
  const win = doc.defaultView ?? window;
  let active = false;

  const removeSelection = () => doc.getSelection()?.removeAllRanges();
  const detach = () => {
    for (const [target, type, listener] of listeners) target.removeEventListener(type, listener);
    // The click of the release comes after the pointer-up: keep swallowing it a moment.
    setTimeout(() => {
      doc.removeEventListener("click", stopPropagation, true);
      doc.removeEventListener("selectionchange", removeSelection);
    }, 50);
  };
  const move = (e: PointerEvent) => {
    const delta = { x: e.clientX - press.clientX, y: e.clientY - press.clientY };
    if (!active) {
      if (Math.hypot(delta.x, delta.y) <= DRAG_START_PX) return;
      active = true;
      doc.addEventListener("click", stopPropagation, true);
      removeSelection();
      doc.addEventListener("selectionchange", removeSelection);
      store.set(id, 0, 0);
      report.start(id, press);
    }
    if (e.cancelable) e.preventDefault();
    store.set(id, delta.x, delta.y);
    report.move(id, delta, startLeft + delta.x, press);
  };
  const finish = (how: "end" | "cancel") => {
    detach();
    if (active) {
      store.set(null);
      if (how === "end") report.end(id);
      else report.cancel(id);
    }
    report.released?.(id);
  };
  const up = () => finish("end");
  const cancel = () => finish("cancel");
  const key = (e: KeyboardEvent) => {
    if (e.code === "Escape") cancel();
  };
  // Every listener of the press, added together and removed together.
  const listeners: [EventTarget, string, EventListener][] = [
    [doc, "pointermove", move as EventListener],
    [doc, "pointerup", up],
    [doc, "pointercancel", cancel],
    [doc, "keydown", key as EventListener],
    [win, "resize", cancel],
    [win, "dragstart", preventDefault],
    [win, "visibilitychange", cancel],
    [win, "contextmenu", preventDefault],
  ];
  for (const [target, type, listener] of listeners) {
    target.addEventListener(type, listener, type === "pointermove" ? { passive: false } : undefined);
  }
  return true;
}
