// Marks a row's bars layer with how a hovered split task dims it (the rules
// are in barDimming.css; the choice is `layerDim`). Each row marks its own
// layer from the bars it has mounted, straight from the bars' view store and
// in the same task as the bars of the entered task redraw, so no frame shows
// one without the other. A mark per layer, set here, takes the place of a
// style rule that would look through every layer's bars for the hovered task
// whenever any bar is added, moved or restyled.

import { useLayoutEffect, useMemo, type RefObject } from "react";
import type { Slot } from "../../transport/records";
import type { BarViewStore } from "../store/barViewStore";
import { taskIdOf } from "../layout/slotPredicates";
import { layerDim } from "../view/barLook";
import "./barDimming.css";

export const LAYER_DIM_ATTRIBUTE = "data-dim";

export function useLayerDimming(store: BarViewStore, layer: RefObject<HTMLElement | null>, mounted: readonly Slot[]): void {
  const tasks = useMemo(() => new Set(mounted.map(taskIdOf)), [mounted]);
  const hasGhost = useMemo(() => mounted.some((s) => s.id.endsWith("#ghost")), [mounted]);
  useLayoutEffect(() => {
    const el = layer.current;
    if (!el) return;
    let shown = el.getAttribute(LAYER_DIM_ATTRIBUTE);
    const follow = () => {
      const dim = layerDim(store.getState(), tasks, hasGhost);
      if (dim === shown) return;
      shown = dim;
      if (dim) el.setAttribute(LAYER_DIM_ATTRIBUTE, dim);
      else el.removeAttribute(LAYER_DIM_ATTRIBUTE);
    };
    follow();
    return store.subscribe(follow);
  }, [store, layer, tasks, hasGhost]);
}
