// The bars' shared view state: the task marks of the snapshot (adjusted by a
// gesture preview's rows), the search's task groups and the resize edge.
// Each bar reads its own look from the store, so a change redraws only the
// bars whose look changes.

import { useLayoutEffect, useMemo, useRef } from "react";
import type { TimelineSnapshot } from "../../transport/records";
import { taskIdOf } from "../layout/slotPredicates";
import type { BarViewStore } from "../store/barViewStore";
import type { RowOverrides } from "../view/rowIndex";
import { searchGroups } from "../view/search";
import { adjustTaskMarks, snapshotTaskMarks } from "../view/taskMarks";

const NO_SLOTS: readonly TimelineSnapshot["slots"][number][] = [];

/** Keeps `barView` (the screen's one store) up to date with the snapshot, a preview's rows, the search and the resize edge. */
export function useBarView(
  barView: BarViewStore,
  data: TimelineSnapshot | null,
  overrides: RowOverrides | null,
  searchText: string,
  resizeEdgeId: string | null,
): void {
  const marks = useMemo(() => snapshotTaskMarks(data?.slots ?? NO_SLOTS), [data]);
  const shownMarks = useMemo(
    () => (overrides ? adjustTaskMarks(marks, overrides.removed, overrides.added) : marks),
    [marks, overrides],
  );
  const groups = useMemo(() => searchGroups(data?.slots ?? [], searchText), [data, searchText]);
  // The tasks whose marks a preview counts again, this one's and the last one's:
  // from one preview to the next only their bars can change look.
  const touched = useRef<{ marks: typeof marks; tasks: Set<string> }>({ marks, tasks: new Set() });
  useLayoutEffect(() => {
    const tasks = new Set<string>();
    for (const s of overrides?.removed ?? []) tasks.add(taskIdOf(s));
    for (const s of overrides?.added ?? []) tasks.add(taskIdOf(s));
    const last = touched.current;
    const sameBase = last.marks === marks;
    touched.current = { marks, tasks };
    if (sameBase) for (const t of last.tasks) tasks.add(t);
    barView.set({ marks: shownMarks, searchGroups: groups, resizeEdgeId }, sameBase ? tasks : null);
  }, [barView, marks, overrides, shownMarks, groups, resizeEdgeId]);
}
