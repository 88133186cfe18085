// Where the drawn layers of the track sit and at which scale. The screen
// publishes both after every pan or zoom. Each layer (bars, shading, gap
// adder) writes the offset onto its own element, so that only those few
// elements change style: an inherited custom property on the viewport would
// make the browser restyle every bar on every frame. Gestures read the scale
// at the moment they need it, so the bars need not re-render when it changes.

import { createContext, useCallback, useContext, useLayoutEffect, useRef } from "react";
import { DAY_MS, DEFAULT_PX_PER_DAY } from "../layout/constants";

/** Where a layer's content is laid from: the instant at its left edge and the scale it was laid at. */
export interface LaidView {
  base: number;
  pxPerDay: number;
}

export type PanListener = () => void;

export class TrackGeometry {
  private origin = 0;
  private scale = DEFAULT_PX_PER_DAY;
  /** The layout the rows are laid at; a row still catching up with it lays its layers from its own. */
  private laid: LaidView = { base: 0, pxPerDay: DEFAULT_PX_PER_DAY };
  private readonly listeners = new Set<PanListener>();

  /** Offset in pixels of the drawn layers from the track's left edge. */
  get panPx(): number {
    return this.placement().px;
  }

  /** The scale in view (the one gestures work at). */
  get pxPerDay(): number {
    return this.scale;
  }

  /** How much the layers are stretched: the scale in view over the one they are laid at (1 but during a zoom). */
  get stretch(): number {
    return this.placement().stretch;
  }

  /** Where a layer laid at `laid` (by default the rows' layout) sits on the track and how much it is stretched. */
  placement(laid: LaidView | null = null): { px: number; stretch: number } {
    const l = laid ?? this.laid;
    const stretch = l.pxPerDay > 0 ? this.scale / l.pxPerDay : 1;
    return { px: ((l.base - this.origin) / DAY_MS) * this.scale, stretch };
  }

  /** The view in sight (its left edge's instant and scale) and the layout the rows are laid at. */
  set(originMs: number, pxPerDay: number, laid: LaidView): void {
    if (originMs === this.origin && pxPerDay === this.scale && laid.base === this.laid.base && laid.pxPerDay === this.laid.pxPerDay) return;
    this.origin = originMs;
    this.scale = pxPerDay;
    this.laid = { base: laid.base, pxPerDay: laid.pxPerDay };
    for (const l of this.listeners) l();
  }

  subscribe(listener: PanListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

export const TrackGeometryContext = createContext<TrackGeometry>(new TrackGeometry());

export const useTrackGeometry = () => useContext(TrackGeometryContext);

/**
 * The layout of the row around: a row catching up with a new layout (see
 * useRowRelay) lays its layers from its own until its turn comes; null, the
 * rows' layout.
 */
export const RowLaidContext = createContext<LaidView | null>(null);

/**
 * A ref for a layer element that follows the pan offset (and, during a zoom,
 * the stretch). "transform" moves it without layout (bars); "left" keeps
 * fixed backgrounds working, which a transformed ancestor would turn into
 * scrolling ones (the holiday picture), but while stretched it too is scaled.
 */
export function usePanLayer<T extends HTMLElement>(how: "transform" | "left" = "transform"): (el: T | null) => void {
  const geometry = useTrackGeometry();
  const laid = useContext(RowLaidContext);
  const el = useRef<T | null>(null);
  const apply = useCallback(() => {
    const node = el.current;
    if (!node) return;
    const { px, stretch } = geometry.placement(laid);
    const scale = stretch === 1 ? "" : ` scaleX(${stretch})`;
    node.style.transformOrigin = stretch === 1 ? "" : "0 0";
    if (how === "left") {
      node.style.left = `${px}px`;
      node.style.transform = scale.trim();
    } else {
      node.style.transform = `translateX(${px}px)${scale}`;
      node.style.left = "";
    }
  }, [geometry, how, laid]);
  // A layout effect: a layer mounted in the same commit as a new offset is
  // subscribed before the screen publishes it (children's effects run first).
  useLayoutEffect(() => {
    apply();
    return geometry.subscribe(apply);
  }, [geometry, apply]);
  return useCallback(
    (node: T | null) => {
      el.current = node;
      apply();
    },
    [apply],
  );
}
