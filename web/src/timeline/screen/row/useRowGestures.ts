// A sub-row's bookkeeping of its bars' gestures: which bar's gesture is on,
// which Offline bar its hover raised, which bar shows a handle; and the one
// actions object its bars report to, the screen's with these added.

import { useCallback, useMemo, useRef, useState, type RefObject } from "react";
import type { BarActions } from "../SlotBarContext";
import type { RaiseHandlers } from "../SlotBar";
import type { RowActions } from "./rowActions";

export interface RowGestures {
  /** The Offline bar raised above the others, or null. */
  raiseId: string | null;
  /** The bar showing a handle, or null. */
  activeId: string | null;
  barActions: BarActions;
  /** The Offline bars' hover handlers: one object for the row's life keeps the bars memoised. */
  raise: RaiseHandlers;
}

/** Whether the bar of `id` is under the pointer now. */
const hoveredNow = (id: string) => [...document.querySelectorAll<HTMLElement>("[data-slot-id]:hover")].some((el) => el.dataset.slotId === id);

export function useRowGestures(actions: RowActions, latest: RefObject<RowActions>): RowGestures {
  const [raiseId, setRaiseId] = useState<string | null>(null);
  const [activeId, setActiveId] = useState<string | null>(null);
  const gestureOn = useRef<string | null>(null);
  const gestureStart = useCallback(
    (id: string) => {
      gestureOn.current = id;
      latest.current.gestureStart?.(id);
    },
    [latest],
  );
  // A raised bar left during its gesture stays raised until the gesture ends.
  const gestureDone = useCallback(
    (cancel: boolean) => {
      const id = gestureOn.current;
      gestureOn.current = null;
      const p = latest.current;
      if (cancel) (p.gestureCancel ?? p.gestureEnd)?.();
      else p.gestureEnd?.();
      if (id && !hoveredNow(id)) setRaiseId((r) => (r === id ? null : r));
    },
    [latest],
  );
  const gestureEnd = useCallback(() => gestureDone(false), [gestureDone]);
  const gestureCancel = useCallback(() => gestureDone(true), [gestureDone]);
  const activeChange = useCallback((id: string, on: boolean) => setActiveId((a) => (on ? id : a === id ? null : a)), []);
  const barActions: BarActions = useMemo(
    () => ({
      select: actions.select,
      resize: actions.resize,
      resizeEdge: actions.resizeEdge,
      glueAfter: actions.glueAfter,
      toggleLock: actions.toggleLock,
      offlineMenu: actions.offlineMenu,
      gestureStart,
      gestureEnd,
      gestureCancel,
      activeChange,
    }),
    [actions, gestureStart, gestureEnd, gestureCancel, activeChange],
  );
  const [raise] = useState<RaiseHandlers>(() => ({
    enter: (id) => setRaiseId(id),
    leave: (id) => {
      if (gestureOn.current !== id) setRaiseId((r) => (r === id ? null : r));
    },
  }));
  return { raiseId, activeId, barActions, raise };
}
