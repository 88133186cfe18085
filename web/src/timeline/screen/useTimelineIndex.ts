// The index of the snapshot in the people column's order, rebuilt only for
// the rows an edit changed.

import { useMemo, useRef } from "react";
import type { ColumnLine } from "../../people/hierarchy";
import type { TimelineSnapshot } from "../../transport/records";
import { buildTimelineIndex, type TimelineIndex } from "../view/rowIndex";

/** `lines`: the people column's tree, which gives the order and which people are drawn. */
export function useTimelineIndex(data: TimelineSnapshot | null, lines: readonly ColumnLine[] | null = null): TimelineIndex | null {
  const previous = useRef<TimelineIndex | null>(null);
  return useMemo(() => {
    const next = data ? buildTimelineIndex(data, previous.current, lines) : null;
    previous.current = next;
    return next;
  }, [data, lines]);
}
