// What every bar of the screen shares: the view state it reads its look from
// (a store, each bar selecting its own bits) and the one object of actions
// its gestures report to.

import { createContext, useCallback, useContext, useSyncExternalStore } from "react";
import type { Slot } from "../../transport/records";
import { BarViewStore } from "../store/barViewStore";
import { taskIdOf } from "../layout/slotPredicates";
import { barLook } from "../view/barLook";

export type Edge = "left" | "right";

/** Everything a bar reports; absent members are gestures the viewer may not make. */
export interface BarActions {
  select?: (slot: Slot, rect: DOMRect) => void;
  resize?: (slotId: string, lengthMs: number, pointerX: number, startPointerX: number) => void;
  resizeEdge?: (slotId: string, edge: Edge, target: number) => string | null;
  gestureStart?: (slotId: string) => void;
  gestureEnd?: () => void;
  gestureCancel?: () => void;
  glueAfter?: (slotId: string) => void;
  toggleLock?: (slot: Slot) => void;
  offlineMenu?: (slot: Slot, clientX: number, clientY: number, instant: number) => void;
  /** The bar's handle shows or hides: the row raises the bar above its neighbours. */
  activeChange?: (slotId: string, active: boolean) => void;
}

export const BarViewContext = createContext<BarViewStore>(new BarViewStore());

export const useBarViewStore = () => useContext(BarViewContext);

/** The bar's look bits (see barLook); the bar re-renders only when they change. */
export function useBarLook(slot: Slot, ghost: boolean): number {
  const store = useContext(BarViewContext);
  const task = taskIdOf(slot);
  const gid = slot.asanaGid;
  const subscribe = useCallback(
    (listener: () => void) => {
      const leaveTask = store.subscribeTask(task, listener);
      const leaveGid = gid ? store.subscribeGid(gid, listener) : null;
      return () => {
        leaveTask();
        leaveGid?.();
      };
    },
    [store, task, gid],
  );
  return useSyncExternalStore(subscribe, () => barLook(store.getState(), slot, ghost));
}
