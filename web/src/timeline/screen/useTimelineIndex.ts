// The index of the snapshot, rebuilt only for the rows an edit changed.

import { useMemo, useRef } from "react";
import type { TimelineSnapshot } from "../../transport/records";
import { buildTimelineIndex, type TimelineIndex } from "../view/rowIndex";

export function useTimelineIndex(data: TimelineSnapshot | null): TimelineIndex | null {
  const previous = useRef<TimelineIndex | null>(null);
  return useMemo(() => {
    const next = data ? buildTimelineIndex(data, previous.current) : null;
    previous.current = next;
    return next;
  }, [data]);
}
