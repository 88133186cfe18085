// Pulling the work after a slot up to its end: its own task first, then
// started tasks, then the rest by deadline.

import type { Slot } from "../../transport/records";
import { normalizeRow } from "../layout/normalizeRow";
import type { Calendar } from "../layout/calendar";
import { compareBySortOrder, isFixed, spanOf, startOf, taskIdOf, withSpan } from "../layout/slotPredicates";
import { sameSpans } from "./rowCompare";
import { slotDeadline, slotEnd } from "../../transport/records";

export interface GlueResult {
  row: Slot[];
  /** Tasks whose work now ends after their deadline. */
  lateTasks: string[];
}

const deadlineOf = (s: Slot) => {
  const t = s.deadlineAt ? slotDeadline(s) : NaN;
  return Number.isFinite(t) ? t : null;
};

export function glueAfter(cal: Calendar, rowIn: readonly Slot[], id: string): GlueResult | null {
  const r = [...rowIn].sort((a, b) => compareBySortOrder(a, b) || startOf(a) - startOf(b));
  const i = r.findIndex((s) => s.id === id);
  if (i < 0) return null;
  const own = taskIdOf(r[i]!);
  const a = slotEnd(r[i]!);
  const after = r.slice(i + 1);
  const groups = new Map<string, Slot[]>();
  for (const s of after) {
    if (isFixed(s)) continue;
    const task = taskIdOf(s);
    const g = groups.get(task);
    if (g) g.push(s);
    else groups.set(task, [s]);
  }
  const classOf = (task: string, pieces: Slot[]) => (task === own ? 0 : pieces.some((p) => p.status === "started") ? 1 : 2);
  const ordered = [...groups.entries()]
    .map(([task, pieces], at) => ({ task, pieces, at, cls: classOf(task, pieces), deadline: deadlineOf(pieces[0]!) }))
    .sort((x, y) => {
      if (x.cls !== y.cls) return x.cls - y.cls;
      if (x.cls === 2 && x.deadline !== y.deadline) {
        if (x.deadline == null) return 1;
        if (y.deadline == null) return -1;
        return x.deadline - y.deadline;
      }
      return x.at - y.at;
    });
  const row = normalizeRow(cal, [
    ...r.slice(0, i + 1),
    ...after.filter(isFixed),
    ...ordered.flatMap((g) => g.pieces.map((p) => withSpan(p, a))),
  ]);
  if (sameSpans(row, r, true)) return null;
  const lateTasks = ordered
    .filter((g) => {
      if (g.deadline == null) return false;
      const ends = row.filter((s) => taskIdOf(s) === g.task).map((s) => spanOf(s)[1]);
      return ends.length > 0 && Math.max(...ends) > g.deadline;
    })
    .map((g) => g.task);
  return { row, lateTasks };
}
