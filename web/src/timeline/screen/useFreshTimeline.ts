// Wires the freshness watch to the window: focus and visibility bring a
// fresh timeline, and a 30-second timer asks whether one is needed.

import { useEffect, useRef } from "react";
import { CommandApi } from "../../transport/commandApi";
import type { EditRunner } from "../edits/editRunner";
import { FRESHNESS_CHECK_MS, FreshnessWatch } from "../store/freshness";
import type { TimelineStore } from "../store/timelineStore";

export function useFreshTimeline(store: TimelineStore, runner: EditRunner, busy: () => boolean): void {
  const latestBusy = useRef(busy);
  latestBusy.current = busy;

  useEffect(() => {
    const watch = new FreshnessWatch({
      updatedAt: () => CommandApi.getUpdatedAt(),
      shownUpdatedAt: () => store.getState().data?.updatedAt ?? null,
      reload: () => void runner.queue.enqueue(() => store.refresh().then(() => undefined, () => undefined)),
      busy: () => latestBusy.current() || document.querySelector('[role="dialog"]') !== null,
      visible: () => document.visibilityState === "visible",
      now: () => Date.now(),
    });
    const regained = () => {
      if (document.visibilityState === "visible") watch.regained();
    };
    window.addEventListener("focus", regained);
    document.addEventListener("visibilitychange", regained);
    const timer = setInterval(() => void watch.tick(), FRESHNESS_CHECK_MS);
    return () => {
      window.removeEventListener("focus", regained);
      document.removeEventListener("visibilitychange", regained);
      clearInterval(timer);
    };
  }, [store, runner]);
}
