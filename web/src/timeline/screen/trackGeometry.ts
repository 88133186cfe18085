// Where the drawn layers of the track sit and at which scale. The screen
// publishes both after every pan or zoom. Each layer (bars, shading, gap
// adder) writes the offset onto its own element, so that only those few
// elements change style: an inherited custom property on the viewport would
// make the browser restyle every bar on every frame. Gestures read the scale
// at the moment they need it, so the bars need not re-render when it changes.

import { createContext, useCallback, useContext, useLayoutEffect, useRef } from "react";
import { DEFAULT_PX_PER_DAY } from "../layout/constants";

export type PanListener = (px: number, stretch: number) => void;

export class TrackGeometry {
  private pan = 0;
  private scale = DEFAULT_PX_PER_DAY;
  private stretchX = 1;
  private readonly listeners = new Set<PanListener>();

  /** Offset in pixels of the drawn layers from the track's left edge. */
  get panPx(): number {
    return this.pan;
  }

  /** The scale in view (the one gestures work at). */
  get pxPerDay(): number {
    return this.scale;
  }

  /** How much the layers are stretched: the scale in view over the one they are laid at (1 but during a zoom). */
  get stretch(): number {
    return this.stretchX;
  }

  set(panPx: number, pxPerDay: number, stretch = 1): void {
    this.scale = pxPerDay;
    if (panPx === this.pan && stretch === this.stretchX) return;
    this.pan = panPx;
    this.stretchX = stretch;
    for (const l of this.listeners) l(panPx, stretch);
  }

  subscribe(listener: PanListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

export const TrackGeometryContext = createContext<TrackGeometry>(new TrackGeometry());

export const useTrackGeometry = () => useContext(TrackGeometryContext);

/**
 * A ref for a layer element that follows the pan offset (and, during a zoom,
 * the stretch). "transform" moves it without layout (bars); "left" keeps
 * fixed backgrounds working, which a transformed ancestor would turn into
 * scrolling ones (the holiday picture), but while stretched it too is scaled.
 */
export function usePanLayer<T extends HTMLElement>(how: "transform" | "left" = "transform"): (el: T | null) => void {
  const geometry = useTrackGeometry();
  const el = useRef<T | null>(null);
  const apply = useCallback(
    (px: number, stretch: number) => {
      const node = el.current;
      if (!node) return;
      const scale = stretch === 1 ? "" : ` scaleX(${stretch})`;
      node.style.transformOrigin = stretch === 1 ? "" : "0 0";
      if (how === "left") {
        node.style.left = `${px}px`;
        node.style.transform = scale.trim();
      } else {
        node.style.transform = `translateX(${px}px)${scale}`;
        node.style.left = "";
      }
    },
    [how],
  );
  // A layout effect: a layer mounted in the same commit as a new offset is
  // subscribed before the screen publishes it (children's effects run first).
  useLayoutEffect(() => {
    apply(geometry.panPx, geometry.stretch);
    return geometry.subscribe(apply);
  }, [geometry, apply]);
  return useCallback(
    (node: T | null) => {
      el.current = node;
      apply(geometry.panPx, geometry.stretch);
    },
    [geometry, apply],
  );
}
