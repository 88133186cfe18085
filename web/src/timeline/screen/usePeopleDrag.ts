// Dragging a person in the people column: a press on a row's label part,
// active after 6 px, moves the row up and down only; the drop target is the
// person row or department header whose centre is closest to the dragged
// row's. Escape, a lost pointer or a hidden page cancel. The row is moved by
// its style alone, so a drag redraws nothing but the header under it.

import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";

export const PERSON_DRAG_START_PX = 6;
const ITEM = "[data-column-item]";

/** The id of the drop target under a dragged person, for the header that tints itself. */
export class PeopleDragStore {
  private over: string | null = null;
  private readonly listeners = new Set<() => void>();
  getOver = () => this.over;
  subscribe = (l: () => void) => {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  };
  setOver(id: string | null): void {
    if (id === this.over) return;
    this.over = id;
    this.listeners.forEach((l) => l());
  }
}

export const useDragOver = (store: PeopleDragStore) => useSyncExternalStore(store.subscribe, store.getOver);

/** Of the items' vertical centres, the id of the one closest to `centre`. */
export function closestCentre(centre: number, items: readonly { id: string; top: number; bottom: number }[]): string | null {
  let best: string | null = null;
  let distance = Infinity;
  for (const it of items) {
    const d = Math.abs((it.top + it.bottom) / 2 - centre);
    if (d < distance) {
      distance = d;
      best = it.id;
    }
  }
  return best;
}

export interface PeopleDragDeps {
  canDrag: (personId: string) => boolean;
  drop: (personId: string, overId: string | null) => void;
}

export function usePeopleDrag(deps: PeopleDragDeps) {
  const [store] = useState(() => new PeopleDragStore());
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const cleanup = useRef<(() => void) | null>(null);
  useEffect(() => () => cleanup.current?.(), []);

  const press = useCallback(
    (personId: string, e: PointerEvent) => {
      if (!e.isPrimary || e.button !== 0 || cleanup.current || !depsRef.current.canDrag(personId)) return;
      const doc = (e.target as Element).ownerDocument;
      const item = [...doc.querySelectorAll<HTMLElement>(ITEM)].find((el) => el.dataset.columnItem === personId);
      if (!item) return;
      const startX = e.clientX;
      const startY = e.clientY;
      let active = false;
      let start: DOMRect | null = null;
      const styled: [string, string][] = [];

      const targetAt = (dy: number) => {
        const centre = start!.top + start!.height / 2 + dy;
        const others = [...doc.querySelectorAll<HTMLElement>(ITEM)]
          .filter((el) => el !== item)
          .map((el) => {
            const r = el.getBoundingClientRect();
            return { id: el.dataset.columnItem ?? "", top: r.top, bottom: r.bottom };
          });
        return closestCentre(centre, others);
      };
      const move = (ev: PointerEvent) => {
        const dy = ev.clientY - startY;
        if (!active) {
          if (Math.hypot(ev.clientX - startX, dy) <= PERSON_DRAG_START_PX) return;
          active = true;
          start = item.getBoundingClientRect();
          for (const k of ["transform", "zIndex", "boxShadow", "pointerEvents"] as const) styled.push([k, item.style[k]]);
          item.style.zIndex = "20";
          item.style.boxShadow = "0 8px 24px rgba(0,0,0,0.45)";
          item.style.pointerEvents = "none";
          doc.documentElement.classList.add("qv-person-dragging");
          doc.getSelection()?.removeAllRanges();
        }
        ev.preventDefault();
        item.style.transform = `translateY(${dy}px)`;
        store.setOver(targetAt(dy));
      };
      const finish = (dropped: boolean) => {
        const over = store.getOver();
        detach();
        if (!active) return;
        for (const [k, v] of styled) item.style[k as "transform"] = v;
        doc.documentElement.classList.remove("qv-person-dragging");
        store.setOver(null);
        // The click that follows the release must not toggle the row's focus.
        const swallow = (ev: Event) => {
          ev.stopPropagation();
          ev.preventDefault();
        };
        doc.addEventListener("click", swallow, true);
        setTimeout(() => doc.removeEventListener("click", swallow, true), 0);
        if (dropped) depsRef.current.drop(personId, over);
      };
      const up = () => finish(true);
      const cancel = () => finish(false);
      const key = (ev: KeyboardEvent) => {
        if (ev.key === "Escape" && active) {
          ev.preventDefault();
          cancel();
        }
      };
      const hidden = () => {
        if (doc.visibilityState === "hidden") cancel();
      };
      const win = doc.defaultView ?? window;
      win.addEventListener("pointermove", move, true);
      win.addEventListener("pointerup", up, true);
      win.addEventListener("pointercancel", cancel, true);
      win.addEventListener("keydown", key, true);
      win.addEventListener("blur", cancel);
      doc.addEventListener("visibilitychange", hidden);
      const detach = () => {
        win.removeEventListener("pointermove", move, true);
        win.removeEventListener("pointerup", up, true);
        win.removeEventListener("pointercancel", cancel, true);
        win.removeEventListener("keydown", key, true);
        win.removeEventListener("blur", cancel);
        doc.removeEventListener("visibilitychange", hidden);
        cleanup.current = null;
      };
      cleanup.current = cancel;
    },
    [store],
  );
  return { store, press };
}
