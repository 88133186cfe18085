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
// take the new one once it rests (see relayPace).

import { useEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import type { DrawWindow } from "../view/viewMath";
import { FrameCostMeter, nextSliceBars, SLICE_BARS, wheelQuiet } from "./relayPace";

export interface RowLayout {
  window: DrawWindow;
  pxPerDay: number;
  /** Drawn without its bars and shading yet: they come in a later slice. */
  pending?: boolean;
  /**
   * Only the bars that meet this span are mounted yet (the span in sight
   * and what later slices added to it): the rest of the window's come a
   * stretch at a time. A busy row at a wide zoom mounts hundreds of bars,
   * too many for one slice.
   */
  reach?: TimeSpan;
}

export interface TimeSpan {
  from: number;
  to: number;
}

/** How long one slice may go on laying rows before it lets the page draw. */
export const RELAY_SLICE_MS = 5;

const sameLayout = (a: RowLayout | undefined, b: RowLayout) =>
  a != null && !a.pending && a.reach == null && a.window === b.window && a.pxPerDay === b.pxPerDay;

/** How far a row's mounted span grows each way per step, as a part of the span in sight. */
export const REACH_GROWTH = 0.25;

/**
 * The next layout a row takes on its way to `target`: first the target with
 * only the bars in `seen` (the span in sight) mounted, which looks the same;
 * then steps that each mount the bars a little further out of sight, so that
 * no step mounts many more bars than there are in sight; then the whole
 * target. A row whose window lies in sight anyway takes the whole at once.
 */
export function relayStep(current: RowLayout | undefined, target: RowLayout, seen: TimeSpan): RowLayout {
  const { from, to } = target.window;
  if (seen.from <= from && seen.to >= to) return target;
  const atTarget = current != null && !current.pending && current.window === target.window && current.pxPerDay === target.pxPerDay;
  if (atTarget && current.reach == null) return target;
  const grow = Math.max(0, seen.to - seen.from) * REACH_GROWTH;
  const reach = atTarget && current.reach ? { from: current.reach.from - grow, to: current.reach.to + grow } : seen;
  if (reach.from <= from && reach.to >= to) return target;
  return { window: target.window, pxPerDay: target.pxPerDay, reach: { from: Math.max(from, reach.from), to: Math.min(to, reach.to) } };
}

/**
 * The order rows catch up in: those in view first, then the others, each
 * group in its order on the screen.
 */
export function relayOrder(rows: readonly string[], inView: ReadonlySet<string>): string[] {
  return [...rows.filter((id) => inView.has(id)), ...rows.filter((id) => !inView.has(id))];
}

/** The span whose bars a layout draws: none while it waits for its bars. */
function drawnSpan(l: RowLayout | undefined): TimeSpan | null {
  if (l == null || l.pending === true) return null;
  return l.reach ?? { from: l.window.from, to: l.window.to };
}

/**
 * About how many bars a row draws anew in the step from `current` to
 * `next`, with `count`(from, to) the row's slots that meet a span: at a new
 * scale or base the bars in its reach, which it mounts or places again (the
 * rest wait, see placeNow); otherwise only the bars the step brings into
 * reach.
 */
export function relayWeight(current: RowLayout | undefined, next: RowLayout, count: (from: number, to: number) => number): number {
  const now = drawnSpan(next);
  if (!now) return 0;
  const was = drawnSpan(current);
  if (!was || !current || current.pxPerDay !== next.pxPerDay || current.window.base !== next.window.base) return count(now.from, now.to);
  const from = Math.max(was.from, now.from);
  const to = Math.min(was.to, now.to);
  return Math.max(0, count(now.from, now.to) - (from < to ? count(from, to) : 0));
}

const laidStale = (l: RowLayout | undefined, t: RowLayout) =>
  l == null || l.pending === true || l.window !== t.window || l.pxPerDay !== t.pxPerDay;

/**
 * The row to take its next step: a row in view at a stale layout (waiting
 * for its bars, at another window or scale) first, then any row not yet at
 * the whole target. While `hold` (the rows scroll), a row that shows the
 * bars in sight is left as it is: rows scrolled past would otherwise mount
 * every bar of the window out of sight and be gone a moment later; they
 * take the rest once the scroll rests.
 */
export function nextToRelay(
  rows: readonly string[],
  inView: ReadonlySet<string>,
  layoutOf: (id: string) => RowLayout | undefined,
  target: RowLayout,
  hold: boolean,
): string | undefined {
  const order = relayOrder(rows, inView);
  const stale = order.find((id) => inView.has(id) && laidStale(layoutOf(id), target));
  if (stale != null) return stale;
  if (hold) return order.find((id) => laidStale(layoutOf(id), target));
  return order.find((id) => !sameLayout(layoutOf(id), target));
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
