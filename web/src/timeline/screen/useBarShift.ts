// The bars of a row glide to new places while a drag preview moves them:
// see barShift.ts for why by transform and not by `left`.

import { useLayoutEffect, useRef, type RefObject } from "react";
import { offsetNow, shiftsBetween, SHIFT_EASING, SHIFT_MS, type SeenBar } from "./barShift";
import { BAR_BOX_ATTR } from "./barPlaces";

interface Glide {
  anim: Animation;
  from: number;
}

/**
 * After each render of a row, compares the bars' `left` (`lefts`, by slot,
 * as the row places them) with the last one laid; while `enabled` (a drag
 * over the row) each bar that moved glides from where it was seen. Turned
 * off, running glides stop where they would have ended, as a `left`
 * transition dropped from the style would. The places come from the row,
 * not from its boxes: reading hundreds of boxes on every render of a long
 * row costs more than the rest of the render.
 */
export function useBarShift(layer: RefObject<HTMLElement | null>, enabled: boolean, lefts: ReadonlyMap<string, number>): void {
  const laid = useRef<ReadonlyMap<string, number>>(new Map());
  const glides = useRef(new Map<string, Glide>());
  useLayoutEffect(() => {
    const root = layer.current;
    if (!root) return;
    const after = lefts;
    const before = laid.current;
    laid.current = after;
    const running = glides.current;
    if (!enabled) {
      for (const g of running.values()) g.anim.cancel();
      running.clear();
      return;
    }
    const seen = new Map<string, SeenBar>();
    for (const [id, left] of before) {
      const g = running.get(id);
      seen.set(id, { left, offset: g ? offsetNow(g.from, g.anim.effect?.getComputedTiming().progress) : 0 });
    }
    const shifts = shiftsBetween(seen, after);
    for (const [id, g] of running) {
      // A bar gone, or laid elsewhere: its glide was measured from a `left` it no longer has.
      if (!after.has(id) || before.get(id) !== after.get(id)) {
        g.anim.cancel();
        running.delete(id);
      }
    }
    if (shifts.size === 0) return;
    const boxes = new Map<string, HTMLElement>();
    for (const child of root.children) {
      const id = child.getAttribute(BAR_BOX_ATTR);
      if (id != null && shifts.has(id)) boxes.set(id, child as HTMLElement);
    }
    for (const [id, from] of shifts) {
      const box = boxes.get(id);
      if (!box || typeof box.animate !== "function") continue;
      // `translate`, not `transform`: the bar's own transform is the drag's.
      const anim = box.animate([{ translate: `${from}px 0` }, { translate: "0 0" }], {
        duration: SHIFT_MS,
        easing: SHIFT_EASING,
      });
      const glide = { anim, from };
      running.set(id, glide);
      anim.onfinish = () => {
        if (running.get(id) === glide) running.delete(id);
      };
    }
  });
  useLayoutEffect(
    () => () => {
      for (const g of glides.current.values()) g.anim.cancel();
      glides.current.clear();
    },
    [],
  );
}
