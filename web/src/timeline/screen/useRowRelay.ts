// The rows take a new layout (a pan stepping the drawn window, a zoom
// settling at its scale) a few at a time: the rows in view first, then the
// rest, one slice of work a frame, so that no frame holds the page while
// every drawn bar is placed again. A slice ends once it has drawn about as
// many bars as one frame can lay, style and paint besides its other work:
// the browser's part of a bar placed anew costs far more than the script's.
// A row waiting its turn keeps the layout it has, its layers placed and
// stretched to the view in sight (see usePanLayer), so it shows where it
// should, only not yet redrawn at the new scale or window. While the wheel
// turns, the rows keep their scale, stretched by that transform alone, and
// take the new one once it rests (see relayPace). The plan of steps and
// their order is relayPlan.ts; this is its clock and its word to the rows.

import { useEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { FrameCostMeter, nextSliceBars, SLICE_BARS, wheelQuiet } from "./relayPace";
import { drawsAtOnce, nextToRelay, relayStep, relayWeight, type RowLayout, type TimeSpan } from "./relayPlan";

export { drawsAtOnce, nextToRelay, REACH_GROWTH, relayOrder, relayStep, relayWeight, type RowLayout, type TimeSpan } from "./relayPlan";

/** How long one slice may go on laying rows before it lets the page draw. */
export const RELAY_SLICE_MS = 5;

/**
 * The layout each drawn row shows. A row already drawn takes a new target in
 * a later slice, and so does a new row (see drawsAtOnce). `rows` are the
 * drawn rows in screen order, `inView` those the scroll window shows.
 */
export function useRowRelay(
  target: RowLayout,
  rows: readonly string[],
  inView: ReadonlySet<string>,
  seen: TimeSpan,
  /** The rows are scrolling: rows showing the bars in sight wait for the rest (see nextToRelay). */
  hold = false,
  /** How many slots of a row meet a span (see relayWeight); without it a slice is bounded by its time alone. */
  countOf?: (id: string, from: number, to: number) => number,
): RowRelay {
  const shown = useRef(new Map<string, RowLayout>());
  const latest = useRef({ target, rows, inView, seen, hold, countOf });
  latest.current = { target, rows, inView, seen, hold, countOf };

  const drawn = new Set(rows);
  for (const id of shown.current.keys()) if (!drawn.has(id)) shown.current.delete(id);
  const fresh = rows.filter((id) => !shown.current.has(id));
  const firstDraw = shown.current.size === 0;
  const freshInView = fresh.filter((id) => inView.has(id)).length;
  for (const id of fresh) {
    shown.current.set(id, drawsAtOnce(firstDraw, inView.has(id), freshInView) ? relayStep(undefined, target, seen) : { ...target, pending: true });
  }

  // The next slice runs as a frame begins, so that what it draws is laid
  // and painted in that frame, and the one after it in the next.
  const pending = useRef<number | null>(null);
  const running = useRef(false);
  const behind = () => {
    const { target: t, rows: r, inView: v, hold: h } = latest.current;
    return nextToRelay(r, v, (id) => shown.current.get(id), t, h);
  };
  // The bars a slice may draw, sized from what the last slice's frame cost
  // (see relayPace); and when the wheel last turned.
  const bars = useRef<number>(SLICE_BARS.start);
  const meter = useRef<FrameCostMeter | null>(null);
  const lastWheelAt = useRef<number | null>(null);
  const slice = () => {
    pending.current = null;
    const start = performance.now();
    const first = behind();
    if (first == null) return;
    const t0 = latest.current.target;
    // A new scale waits for a frame the wheel leaves alone (see WHEEL_QUIET_MS);
    // a new window at the same scale (a pan) does not: it brings bars into reach.
    if (shown.current.get(first)?.pxPerDay !== t0.pxPerDay && !wheelQuiet(start, lastWheelAt.current)) {
      pending.current = requestAnimationFrame(slice);
      return;
    }
    bars.current = nextSliceBars(bars.current, meter.current?.take() ?? null);
    running.current = true;
    let drawn = 0;
    try {
      for (let next: string | undefined = first; next != null; next = behind()) {
        const { target: t, seen: s, countOf: count } = latest.current;
        const was = shown.current.get(next);
        const step = relayStep(was, t, s);
        const weight = count ? relayWeight(was, step, (from, to) => count(next!, from, to)) : 0;
        if (drawn > 0 && drawn + weight > bars.current) break;
        shown.current.set(next, step);
        // Only that row is drawn again, not the list of rows.
        flushSync(() => relay.tell(next!));
        drawn += weight;
        if (performance.now() - start >= RELAY_SLICE_MS) break;
      }
    } finally {
      running.current = false;
    }
    if (drawn > 0) meter.current?.drewFrom(start);
    if (behind() != null) pending.current = requestAnimationFrame(slice);
  };

  useEffect(() => {
    if (running.current || pending.current != null || behind() == null) return;
    pending.current = requestAnimationFrame(slice);
  });
  useEffect(() => {
    meter.current = new FrameCostMeter();
    const heard = () => {
      lastWheelAt.current = performance.now();
    };
    window.addEventListener("wheel", heard, { capture: true, passive: true });
    return () => {
      window.removeEventListener("wheel", heard, { capture: true });
      if (pending.current != null) cancelAnimationFrame(pending.current);
      pending.current = null;
      meter.current?.close();
      meter.current = null;
    };
  }, []);

  const [relay] = useState(() => new RelayListeners((id) => shown.current.get(id) ?? latest.current.target));
  return relay;
}

/** The layout each drawn row shows (see useRowRelay), and word to a row when its layout changes. */
export interface RowRelay {
  layoutOf(id: string): RowLayout;
  subscribe(id: string, listener: () => void): () => void;
}

class RelayListeners implements RowRelay {
  private readonly listeners = new Map<string, Set<() => void>>();

  constructor(readonly layoutOf: (id: string) => RowLayout) {}

  subscribe(id: string, listener: () => void): () => void {
    let set = this.listeners.get(id);
    if (!set) this.listeners.set(id, (set = new Set()));
    set.add(listener);
    return () => {
      set.delete(listener);
      if (set.size === 0) this.listeners.delete(id);
    };
  }

  tell(id: string): void {
    for (const l of this.listeners.get(id) ?? []) l();
  }
}
