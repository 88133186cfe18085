// While the view moves under a resting pointer (a wheel pan or zoom, a drag
// to pan), the bars pass under the pointer one after another, and each
// crossing would light one task and dim the others: a style and layering
// pass over the whole track in the middle of the move, frame after frame.
// So while the view moves the hover look is held (see BarViewStore's
// holdHover); once the view has rested a moment it shows the hover where the
// pointer is then. The bars still hear the pointer: a press right after a
// wheel lands on the bar under it.

import { useCallback, useEffect, useRef } from "react";
import type { BarViewStore } from "../store/barViewStore";

/** The view counts as moving until it has rested this long. */
export const VIEW_REST_MS = 150;

const HOLDER = "view";

/** Returns the mark each step of a move leaves. */
export function useHoverHold(barView: BarViewStore): () => void {
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const rest = useCallback(() => {
    timer.current = null;
    barView.holdHover(false, HOLDER);
  }, [barView]);
  useEffect(
    () => () => {
      if (timer.current != null) clearTimeout(timer.current);
      timer.current = null;
      barView.holdHover(false, HOLDER);
    },
    [barView],
  );
  return useCallback(() => {
    if (timer.current != null) clearTimeout(timer.current);
    else barView.holdHover(true, HOLDER);
    timer.current = setTimeout(rest, VIEW_REST_MS);
  }, [barView, rest]);
}
