// Wires the freshness watch to the window: focus and visibility bring a
// fresh timeline, and a 30-second timer asks whether one is needed.

import { useEffect } from "react";
import { CommandApi } from "../../transport/commandApi";
import { FRESHNESS_CHECK_MS, FreshnessWatch } from "../store/freshness";
import type { TimelineController } from "../store/timelineController";

export function useFreshTimeline(controller: TimelineController, enabled = true): void {
  useEffect(() => {
    if (!enabled) return;
    const { store, runner } = controller;
    const busy = () => controller.busy() || document.querySelector('[role="dialog"]') !== null;
    const watch = new FreshnessWatch({
      updatedAt: () => CommandApi.getUpdatedAt(),
      shownUpdatedAt: () => store.getState().data?.updatedAt ?? null,
      // Behind the queued writes; shown only when no gesture has begun while
      // it was under way, so no gesture ends on a copy it did not start on.
      reload: () =>
        runner.queue.enqueue(async () => {
          if (busy()) return false;
          const fresh = await CommandApi.getTimeline().catch(() => null);
          if (!fresh || busy()) return false;
          store.setData(fresh);
          return true;
        }),
      visible: () => document.visibilityState === "visible",
      busy,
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
  }, [controller, enabled]);
}
