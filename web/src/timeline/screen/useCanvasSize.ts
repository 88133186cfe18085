// The track's width, the rows' window height and its scroll offset, each
// read when it changes (the scroll once a frame). The sizes go to the
// controller; the offset stays in its own store, read by the rows alone.

import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from "react";
import type { TimelineController } from "../store/timelineController";

/**
 * The rows' scroll offset, outside React state: the rows read it themselves
 * (useSyncExternalStore), so a scroll draws the rows again, not the whole
 * screen, and in the frame that shows it.
 */
export class ScrollOffset {
  private top = 0;
  private moving = false;
  private rest: ReturnType<typeof setTimeout> | null = null;
  private readonly listeners = new Set<() => void>();

  get = (): number => this.top;

  /** The offset changed less than SCROLL_REST_MS ago. */
  scrolling = (): boolean => this.moving;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  set(top: number): void {
    if (top === this.top) return;
    this.top = top;
    this.moving = true;
    if (this.rest != null) clearTimeout(this.rest);
    this.rest = setTimeout(() => {
      this.rest = null;
      this.moving = false;
      this.listeners.forEach((l) => l());
    }, SCROLL_REST_MS);
    this.listeners.forEach((l) => l());
  }

  /** Stops the rest timer (the screen goes away). */
  dispose(): void {
    if (this.rest != null) clearTimeout(this.rest);
    this.rest = null;
  }
}

/** The rows count as scrolling until their offset has rested this long. */
export const SCROLL_REST_MS = 150;

export function useCanvasSize(
  controller: TimelineController,
  ruler: RefObject<HTMLElement | null>,
  canvas: RefObject<HTMLElement | null>,
  ready: boolean,
) {
  const [scroll] = useState(() => new ScrollOffset());
  useLayoutEffect(() => () => scroll.dispose(), [scroll]);

  useLayoutEffect(() => {
    const r = ruler.current;
    const c = canvas.current;
    if (!r || !c) return;
    const observer = new ResizeObserver(() => controller.setTrackSize(r.clientWidth, c.clientHeight));
    observer.observe(r);
    observer.observe(c);
    return () => observer.disconnect();
  }, [controller, ruler, canvas, ready]);

  const frame = useRef<number | null>(null);
  const onScroll = useCallback(() => {
    // Read once a frame, in the frame: reading the offsets in the event
    // itself would make the browser lay out, there and then, every row a
    // slice of work has added since the last frame.
    if (frame.current != null) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      const c = canvas.current;
      if (!c) return;
      // The rows only scroll up and down: panning is the timeline's own. A
      // sideways scroll (a text selection dragged past the edge, an element
      // brought into view) would slide the names away and the bars out of
      // line with the ruler, so it is put back.
      if (c.scrollLeft !== 0) c.scrollLeft = 0;
      scroll.set(c.scrollTop);
    });
  }, [canvas, scroll]);

  return { scroll, onScroll };
}
