// The bar's travel while its row drags it, read from the row's drag store:
// only the dragged bar renders on each move.

import { useSyncExternalStore } from "react";
import type { BarDragStore } from "../../gestures/barDrag";

const NO_DRAG = { subscribe: () => () => {}, getState: () => ({ id: null as string | null, dx: 0, dy: 0 }) };

/** The bar's travel while it is the one dragged ("dx,dy"), else "". */
export function useDragTravel(store: Pick<BarDragStore, "subscribe" | "getState"> | undefined, id: string): string {
  const s = store ?? NO_DRAG;
  return useSyncExternalStore(s.subscribe, () => {
    const st = s.getState();
    return st.id === id ? `${st.dx},${st.dy}` : "";
  });
}
