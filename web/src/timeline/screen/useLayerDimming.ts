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

// One attribute for each way of dimming, not one attribute with two values:
// the browser looks again at the descendants an attribute's rules can reach
// whenever that attribute changes, so a layer that fades as one (the
// usual case, on every row at once) must not carry the attribute whose
// rule reaches each of its bars.
export const LAYER_DIM_ATTRIBUTES = { layer: "data-dim-layer", bars: "data-dim-bars" } as const;

type Dim = keyof typeof LAYER_DIM_ATTRIBUTES;

function shownDim(el: HTMLElement): Dim | null {
  if (el.hasAttribute(LAYER_DIM_ATTRIBUTES.layer)) return "layer";
  if (el.hasAttribute(LAYER_DIM_ATTRIBUTES.bars)) return "bars";
  return null;
}

/** Marks `el` with the dimming `dim()` gives each time the returned function runs. */
export function layerDimMarker(el: HTMLElement, dim: () => Dim | null): () => void {
  let shown = shownDim(el);
  return () => {
    const next = dim();
    if (next === shown) return;
    if (shown) el.removeAttribute(LAYER_DIM_ATTRIBUTES[shown]);
    shown = next;
    if (next) el.setAttribute(LAYER_DIM_ATTRIBUTES[next], "");
  };
}

export function useLayerDimming(store: BarViewStore, layer: RefObject<HTMLElement | null>, mounted: readonly Slot[]): void {
  const tasks = useMemo(() => new Set(mounted.map(taskIdOf)), [mounted]);
  const hasGhost = useMemo(() => mounted.some((s) => s.id.endsWith("#ghost")), [mounted]);
  useLayoutEffect(() => {
    const el = layer.current;
    if (!el) return;
    const follow = layerDimMarker(el, () => layerDim(store.getState(), tasks, hasGhost));
    follow();
    return store.subscribe(follow);
  }, [store, layer, tasks, hasGhost]);
}
