// Marks the bars' container while a hovered split task dims the others (the
// rule is in barDimming.css). The mark follows the bars' view store directly,
// in the same task as the bars of the entered task redraw, so no frame shows
// one without the other.

import { useLayoutEffect, type RefObject } from "react";
import type { BarViewStore } from "../store/barViewStore";
import { hoverDimsOthers } from "../view/barLook";
import "./barDimming.css";

export const HOVER_DIMS_ATTRIBUTE = "data-hover-dims";

export function useHoverDimming(store: BarViewStore, container: RefObject<HTMLElement | null>): void {
  useLayoutEffect(() => {
    const el = container.current;
    if (!el) return;
    let shown = false;
    const follow = () => {
      const dims = hoverDimsOthers(store.getState());
      if (dims === shown) return;
      shown = dims;
      el.toggleAttribute(HOVER_DIMS_ATTRIBUTE, dims);
    };
    follow();
    const leave = store.subscribe(follow);
    return () => {
      leave();
      el.removeAttribute(HOVER_DIMS_ATTRIBUTE);
    };
  }, [store, container]);
}
