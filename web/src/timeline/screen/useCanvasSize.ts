// The track's width, the rows' window height and its scroll offset, each
// read when it changes (the scroll once a frame).

import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from "react";

export function useCanvasSize(ruler: RefObject<HTMLElement | null>, canvas: RefObject<HTMLElement | null>, ready: boolean) {
  const [trackWidth, setTrackWidth] = useState(0);
  const [canvasHeight, setCanvasHeight] = useState(0);
  const [scrollTop, setScrollTop] = useState(0);

  useLayoutEffect(() => {
    const r = ruler.current;
    const c = canvas.current;
    if (!r || !c) return;
    const observer = new ResizeObserver(() => {
      setTrackWidth(r.clientWidth);
      setCanvasHeight(c.clientHeight);
    });
    observer.observe(r);
    observer.observe(c);
    return () => observer.disconnect();
  }, [ruler, canvas, ready]);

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
      setScrollTop(c.scrollTop);
    });
  }, [canvas]);

  return { trackWidth, canvasHeight, scrollTop, onScroll };
}
