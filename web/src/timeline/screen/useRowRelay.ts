// The rows take a new layout (a pan stepping the drawn window, a zoom
// settling at its scale) a few at a time: the rows in view first, then the
// rest, each slice of work short, so that no task holds the page while every
// drawn bar is placed again. A row waiting its turn keeps the layout it has,
// its layers placed and stretched to the view in sight (see usePanLayer), so
// it shows where it should, only not yet redrawn at the new scale or window.

import { useEffect, useReducer, useRef } from "react";
import { flushSync } from "react-dom";
import type { DrawWindow } from "../view/viewMath";

export interface RowLayout {
  window: DrawWindow;
  pxPerDay: number;
  /** Drawn without its bars and shading yet: they come in a later slice. */
  pending?: boolean;
}

/** How long one slice may go on laying rows before it lets the page draw. */
export const RELAY_SLICE_MS = 8;

const sameLayout = (a: RowLayout | undefined, b: RowLayout) => a != null && !a.pending && a.window === b.window && a.pxPerDay === b.pxPerDay;

/**
 * The order rows catch up in: those in view first, then the others, each
 * group in its order on the screen.
 */
export function relayOrder(rows: readonly string[], inView: ReadonlySet<string>): string[] {
  return [...rows.filter((id) => inView.has(id)), ...rows.filter((id) => !inView.has(id))];
}

/**
 * Whether a row drawn for the first time shows its bars at once: only a row
 * that scrolls into view by itself does. The first rows of the screen, rows
 * drawn ahead of the scroll and many rows at once (a jump) come in slices,
 * their labels first.
 */
export function drawsAtOnce(firstDraw: boolean, inView: boolean, newInView: number): boolean {
  return !firstDraw && inView && newInView === 1;
}

/**
 * The layout each drawn row shows. A row already drawn takes a new target in
 * a later slice, and so does a new row (see drawsAtOnce). `rows` are the
 * drawn rows in screen order, `inView` those the scroll window shows.
 */
export function useRowRelay(target: RowLayout, rows: readonly string[], inView: ReadonlySet<string>): (id: string) => RowLayout {
  const shown = useRef(new Map<string, RowLayout>());
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const latest = useRef({ target, rows, inView });
  latest.current = { target, rows, inView };

  const drawn = new Set(rows);
  for (const id of shown.current.keys()) if (!drawn.has(id)) shown.current.delete(id);
  const fresh = rows.filter((id) => !shown.current.has(id));
  const firstDraw = shown.current.size === 0;
  const freshInView = fresh.filter((id) => inView.has(id)).length;
  for (const id of fresh) {
    shown.current.set(id, drawsAtOnce(firstDraw, inView.has(id), freshInView) ? target : { ...target, pending: true });
  }

  const pending = useRef<ReturnType<typeof setTimeout> | null>(null);
  const running = useRef(false);
  const behind = () => {
    const { target: t, rows: r, inView: v } = latest.current;
    return relayOrder(r, v).find((id) => !sameLayout(shown.current.get(id), t));
  };
  const slice = () => {
    pending.current = null;
    running.current = true;
    const start = performance.now();
    try {
      for (let next = behind(); next != null; next = behind()) {
        shown.current.set(next, latest.current.target);
        flushSync(redraw);
        if (performance.now() - start >= RELAY_SLICE_MS) break;
      }
    } finally {
      running.current = false;
    }
    if (behind() != null) pending.current = setTimeout(slice, 0);
  };

  useEffect(() => {
    if (running.current || pending.current != null || behind() == null) return;
    pending.current = setTimeout(slice, 0);
  });
  useEffect(
    () => () => {
      if (pending.current != null) clearTimeout(pending.current);
      pending.current = null;
    },
    [],
  );

  return (id) => shown.current.get(id) ?? target;
}
