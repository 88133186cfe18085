// What a drop of a dragged person in the people column does: move them to a
// department (dropped on its header), reorder them among their siblings
// (dropped on a sibling), or nothing.

import type { Assignee, TimelineSnapshot } from "../transport/records";
import { columnLines, peopleHierarchy, type PersonLine } from "./hierarchy";

export const DEPARTMENT_DROP_PREFIX = "department:";
export const departmentDropId = (teamId: string) => `${DEPARTMENT_DROP_PREFIX}${teamId}`;

export type PersonDrop =
  | { kind: "none" }
  | { kind: "department"; personId: string; teamId: string }
  /**
   * `order`: the whole people list as shown after the drop. `sent`: the
   * siblings in their new order, which is all the service needs (it gives
   * the listed people the places they held, in the new order) and names
   * only people the dragger manages.
   */
  | { kind: "reorder"; order: string[]; sent: string[] };

const NOTHING: PersonDrop = { kind: "none" };

/** The tree with nothing collapsed, by person id. */
function openLines(snapshot: Pick<TimelineSnapshot, "assignees" | "teams">): Map<string, PersonLine> {
  const lines = new Map<string, PersonLine>();
  for (const l of columnLines(peopleHierarchy(snapshot, new Set()))) if (l.kind === "person") lines.set(l.assignee.id, l);
  return lines;
}

/** The list with `id` taken out and put in at the place `target` held. */
export function movedTo(ids: readonly string[], id: string, target: string): string[] {
  const from = ids.indexOf(id);
  const to = ids.indexOf(target);
  if (from < 0 || to < 0 || from === to) return [...ids];
  const out = ids.filter((x) => x !== id);
  out.splice(to, 0, id);
  return out;
}

/**
 * `overId`: the drop target's id, a person's id or "department:" + a
 * department id; null without one. `manages`: whether the viewer manages a person.
 */
export function planPersonDrop(
  snapshot: Pick<TimelineSnapshot, "assignees" | "teams">,
  draggedId: string,
  overId: string | null,
  manages: (personId: string) => boolean,
): PersonDrop {
  if (overId == null || overId === draggedId || !manages(draggedId)) return NOTHING;
  if (!snapshot.assignees.some((a) => a.id === draggedId)) return NOTHING;
  if (overId.startsWith(DEPARTMENT_DROP_PREFIX)) {
    const teamId = overId.slice(DEPARTMENT_DROP_PREFIX.length);
    if (!snapshot.teams.some((t) => t.id === teamId)) return NOTHING;
    return { kind: "department", personId: draggedId, teamId };
  }
  const lines = openLines(snapshot);
  const dragged = lines.get(draggedId);
  const target = lines.get(overId);
  if (!dragged || !target || dragged.teamId !== target.teamId || dragged.parentId !== target.parentId) return NOTHING;
  const order = movedTo(
    snapshot.assignees.map((a) => a.id),
    draggedId,
    overId,
  );
  const isSibling = (id: string) => {
    const l = lines.get(id);
    return l != null && l.teamId === dragged.teamId && l.parentId === dragged.parentId;
  };
  return { kind: "reorder", order, sent: order.filter(isSibling) };
}

/** The people in the new order, each `sortOrder` its place: what the column shows before the service answers. */
export function reorderedPeople(people: readonly Assignee[], order: readonly string[]): Assignee[] {
  const byId = new Map(people.map((a) => [a.id, a]));
  const out: Assignee[] = [];
  for (const id of order) {
    const a = byId.get(id);
    if (a) out.push({ ...a, sortOrder: out.length });
  }
  // Anyone the order does not name keeps a place after the others rather than vanishing.
  const named = new Set(order);
  for (const a of people) if (!named.has(a.id)) out.push({ ...a, sortOrder: out.length });
  return out;
}
