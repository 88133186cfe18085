// How the bars of a row glide to the places a drag preview gives them.
//
// The bars are placed by `left`. Animating `left` itself lays each moving bar
// out again on every frame, and a preview in a long row moves a hundred bars
// at once: the browser then spends whole seconds on one frame. So the new
// `left` is set at once and the bar is drawn, through a transform animation
// the compositor runs, from where it was seen towards it.

export const SHIFT_MS = 120;
export const SHIFT_EASING = "ease-out";

/** Where a bar lies along the track: its `left` and the offset it is still drawn at from an unfinished glide. */
export interface SeenBar {
  left: number;
  offset: number;
}

/**
 * The glides a new layout starts: for each bar that was laid before and whose
 * `left` changed, the offset from its new `left` at which it is drawn now, so
 * that it moves on from where the eye last saw it (also in the middle of an
 * earlier glide). Bars new to the row, and bars that moved less than half a
 * pixel, start none.
 */
export function shiftsBetween(before: ReadonlyMap<string, SeenBar>, after: ReadonlyMap<string, number>): Map<string, number> {
  const out = new Map<string, number>();
  for (const [id, left] of after) {
    const was = before.get(id);
    if (!was) continue;
    const from = was.left + was.offset - left;
    if (was.left !== left && Math.abs(from) >= 0.5) out.set(id, from);
  }
  return out;
}

/** The offset an unfinished glide from `from` draws its bar at now (0 once it has ended). */
export function offsetNow(from: number, easedProgress: number | null | undefined): number {
  return easedProgress == null ? 0 : from * (1 - easedProgress);
}
