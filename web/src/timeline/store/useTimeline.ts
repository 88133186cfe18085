import { useSyncExternalStore } from "react";
import type { TimelineState, TimelineStore } from "./timelineStore";

/** Reads one part of the store; the component re-renders only when that part changes. */
export function useTimeline<T>(store: TimelineStore, selector: (state: TimelineState) => T): T {
  return useSyncExternalStore(store.subscribe, () => selector(store.getState()));
}
