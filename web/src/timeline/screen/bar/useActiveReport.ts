// Tells the row when a bar's handles show or hide, so that the row raises
// the bar above its neighbours. Told only when it changes: a row mounts
// hundreds of bars, and a report from each as it mounts would render the
// row once more. A bar taken away with its handles showing tells so too.

import { useEffect, useRef, type RefObject } from "react";
import type { BarActions } from "../SlotBarContext";

export function useActiveReport(active: boolean, slotId: string, latest: RefObject<{ slot: { id: string }; actions: BarActions }>): void {
  const reported = useRef(false);
  useEffect(() => {
    if (active === reported.current) return;
    reported.current = active;
    latest.current.actions.activeChange?.(slotId, active);
  }, [active, slotId, latest]);
  useEffect(
    () => () => {
      if (reported.current) latest.current.actions.activeChange?.(latest.current.slot.id, false);
    },
    [latest],
  );
}
