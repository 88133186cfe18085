// What moves on the screen by itself: the animated move of the view's origin,
// the zoom that counts as going on until the wheel rests, and the glow of a
// slot just made. Each keeps its own timer; `stop` ends them all.

import { spotlightFade } from "../../ui/spotlightFade";
import { easeOutCubic } from "../view/viewMath";
import type { ScreenState } from "./screenState";
import type { StateCell } from "./stateCell";

/** A zoom counts as going on until the wheel has rested this long. */
export const ZOOM_SETTLE_MS = 150;

export class ScreenMotion {
  private animation: number | null = null;
  private zoomTimer: ReturnType<typeof setTimeout> | null = null;
  private cancelGlow: (() => void) | null = null;

  constructor(private readonly cell: StateCell<ScreenState>) {}

  /** Moves the origin to `target` in `ms`, easing out; a new move replaces one under way. */
  animateOrigin(target: number, ms: number): void {
    if (this.animation != null) cancelAnimationFrame(this.animation);
    const from = this.cell.getState().view?.originMs;
    if (from == null) return;
    const t0 = performance.now();
    const step = (t: number) => {
      const p = Math.min(1, (t - t0) / ms);
      const v = this.cell.getState().view;
      if (v) this.cell.patch({ view: { ...v, originMs: from + (target - from) * easeOutCubic(p) } });
      this.animation = p < 1 ? requestAnimationFrame(step) : null;
    };
    this.animation = requestAnimationFrame(step);
  }

  markZoom(): void {
    this.cell.patch({ zooming: true });
    if (this.zoomTimer) clearTimeout(this.zoomTimer);
    this.zoomTimer = setTimeout(() => {
      this.zoomTimer = null;
      this.cell.patch({ zooming: false });
    }, ZOOM_SETTLE_MS);
  }

  /** On the next frame the slot lights up, holds and fades. */
  glow(slotId: string): void {
    this.cancelGlow?.();
    requestAnimationFrame(() => {
      this.cancelGlow = spotlightFade((intensity) => this.cell.patch({ creationGlow: { slotId, intensity } }), 1_000, 400, () =>
        this.cell.patch({ creationGlow: null }),
      );
    });
  }

  stop(): void {
    if (this.animation != null) cancelAnimationFrame(this.animation);
    this.animation = null;
    if (this.zoomTimer) clearTimeout(this.zoomTimer);
    this.zoomTimer = null;
    this.cancelGlow?.();
    this.cancelGlow = null;
  }
}
