// Per task of the timeline: how many pieces it has and whether one of its
// active pieces ends late. The bars read both (grouped hover, the late mark).
// Built once per snapshot; a gesture preview changes a row or two, so it
// adjusts the counts by those rows instead of counting the team again.

import type { Slot } from "../../transport/records";
import { isLate } from "../../theme/statusStyle";
import { isActiveStatus, taskIdOf } from "../layout/slotPredicates";

export interface TaskMarks {
  partCounts: ReadonlyMap<string, number>;
  lateGroups: ReadonlySet<string>;
  /** Late active pieces per task: what `lateGroups` is read from. */
  lateCounts: ReadonlyMap<string, number>;
}

const lateActive = (s: Slot) => isActiveStatus(s.status) && isLate(s);

function add(counts: Map<string, number>, key: string, by: number): void {
  const n = (counts.get(key) ?? 0) + by;
  if (n > 0) counts.set(key, n);
  else counts.delete(key);
}

export function taskMarks(slots: readonly Slot[]): TaskMarks {
  const partCounts = new Map<string, number>();
  const lateCounts = new Map<string, number>();
  for (const s of slots) {
    const task = taskIdOf(s);
    add(partCounts, task, 1);
    if (lateActive(s)) add(lateCounts, task, 1);
  }
  return { partCounts, lateCounts, lateGroups: new Set(lateCounts.keys()) };
}

/** The marks with the slots `removed` taken out and `added` counted in. */
export function adjustTaskMarks(marks: TaskMarks, removed: readonly Slot[], added: readonly Slot[]): TaskMarks {
  const partCounts = new Map(marks.partCounts);
  const lateCounts = new Map(marks.lateCounts);
  for (const [list, by] of [[removed, -1], [added, 1]] as const) {
    for (const s of list) {
      const task = taskIdOf(s);
      add(partCounts, task, by);
      if (lateActive(s)) add(lateCounts, task, by);
    }
  }
  return { partCounts, lateCounts, lateGroups: new Set(lateCounts.keys()) };
}
