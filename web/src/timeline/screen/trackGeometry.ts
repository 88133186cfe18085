// Where the drawn layers of the track sit and at which scale. The screen
// publishes both after every pan or zoom. Each layer (bars, shading, gap
// adder) writes the offset onto its own element, so that only those few
// elements change style: an inherited custom property on the viewport would
// make the browser restyle every bar on every frame. Gestures read the scale
// at the moment they need it, so the bars need not re-render when it changes.

import { createContext, useCallback, useContext, useLayoutEffect, useRef } from "react";
import { DEFAULT_PX_PER_DAY } from "../layout/constants";

export type PanListener = (px: number) => void;

export class TrackGeometry {
  private pan = 0;
  private scale = DEFAULT_PX_PER_DAY;
  private readonly listeners = new Set<PanListener>();

  /** Offset in pixels of the drawn layers from the track's left edge. */
  get panPx(): number {
    return this.pan;
  }

  get pxPerDay(): number {
    return this.scale;
  }

  set(panPx: number, pxPerDay: number): void {
    this.scale = pxPerDay;
    if (panPx === this.pan) return;
    this.pan = panPx;
    for (const l of this.listeners) l(panPx);
  }

  subscribe(listener: PanListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

export const TrackGeometryContext = createContext<TrackGeometry>(new TrackGeometry());

export const useTrackGeometry = () => useContext(TrackGeometryContext);

/**
 * A ref for a layer element that follows the pan offset. "transform" moves
 * it without layout (bars); "left" keeps fixed backgrounds working, which a
 * transformed ancestor would turn into scrolling ones (the holiday picture).
 */
export function usePanLayer<T extends HTMLElement>(how: "transform" | "left" = "transform"): (el: T | null) => void {
  const geometry = useTrackGeometry();
  const el = useRef<T | null>(null);
  const apply = useCallback(
    (px: number) => {
      const node = el.current;
      if (!node) return;
      if (how === "left") {
        node.style.left = `${px}px`;
        node.style.transform = "";
      } else {
        node.style.transform = `translateX(${px}px)`;
        node.style.left = "";
      }
    },
    [how],
  );
  // A layout effect: a layer mounted in the same commit as a new offset is
  // subscribed before the screen publishes it (children's effects run first).
  useLayoutEffect(() => {
    apply(geometry.panPx);
    return geometry.subscribe(apply);
  }, [geometry, apply]);
  return useCallback(
    (node: T | null) => {
      el.current = node;
      apply(geometry.panPx);
    },
    [geometry, apply],
  );
}
