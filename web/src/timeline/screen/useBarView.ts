// The bars' shared view state: the task marks of the snapshot (adjusted by a
// gesture preview's rows), the search's task groups and the resize edge.
// Each bar reads its own look from the store, so a change redraws only the
// bars whose look changes.

import { useLayoutEffect, useMemo, useState } from "react";
import type { Slot, TimelineSnapshot } from "../../transport/records";
import { BarViewStore } from "../store/barViewStore";
import type { TimelineIndex } from "../view/rowIndex";
import { searchGroups } from "../view/search";
import { adjustTaskMarks, taskMarks } from "../view/taskMarks";

export function useBarView(
  data: TimelineSnapshot | null,
  index: TimelineIndex | null,
  overrides: ReadonlyMap<string, Slot[]> | null,
  searchText: string,
  resizeEdgeId: string | null,
): BarViewStore {
  const [barView] = useState(() => new BarViewStore());
  const marks = useMemo(() => taskMarks(data?.slots ?? []), [data]);
  const shownMarks = useMemo(() => {
    if (!overrides || overrides.size === 0 || !index) return marks;
    const removed: Slot[] = [];
    for (const p of index.people) for (const t of p.trains) if (overrides.has(t.id)) removed.push(...t.source);
    return adjustTaskMarks(marks, removed, [...overrides.values()].flat());
  }, [marks, overrides, index]);
  const groups = useMemo(() => searchGroups(data?.slots ?? [], searchText), [data, searchText]);
  useLayoutEffect(() => {
    barView.set({ marks: shownMarks, searchGroups: groups, resizeEdgeId });
  }, [barView, shownMarks, groups, resizeEdgeId]);
  return barView;
}
