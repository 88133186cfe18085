// The plan by which rows take a new layout a few at a time (see
// useRowRelay): the steps a row goes through on its way to the target, the
// order rows take them in, and about how many bars each step draws anew.
// Plain rules over layouts, no React.

import type { DrawWindow } from "../view/viewMath";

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
