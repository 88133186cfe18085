// The people column as a tree: people without a department first, then each
// department under its header line, the people who report to a lead nested
// under that lead. Built from the snapshot and the set of collapsed branches;
// pure, so that the screen and the drag rules read the same tree.

import type { Assignee, TimelineSnapshot } from "../transport/records";

export interface DepartmentLine {
  kind: "team";
  teamId: string;
  name: string;
  collapsed: boolean;
}

export interface PersonLine {
  kind: "person";
  assignee: Assignee;
  /** The department shown, empty for none (also when `assignee.teamId` names a department that is gone). */
  teamId: string;
  /** 0 without a department, 1 at the top of one, one more per lead above. */
  depth: number;
  hasReports: boolean;
  collapsed: boolean;
  /** The lead above in the tree, empty at the top. */
  parentId: string;
}

export type ColumnLine = DepartmentLine | PersonLine;

export interface PeopleGroup {
  /** Empty for the people without a department. */
  teamId: string;
  lines: ColumnLine[];
}

export type CollapsedSet = ReadonlySet<string>;

export const teamKey = (teamId: string) => `team:${teamId}`;
export const leadKey = (personId: string) => `lead:${personId}`;

type HierarchyInput = Pick<TimelineSnapshot, "assignees" | "teams">;

/**
 * Each member's parent in the tree: their lead when that is another member
 * of the same department who leads a team, else none. A chain that comes
 * back on itself is broken at the member whose walk finds the repeat: that
 * member moves to the top.
 */
export function parentsOf(members: readonly Assignee[]): Map<string, string> {
  const byId = new Map(members.map((m) => [m.id, m]));
  const parent = new Map<string, string>();
  for (const m of members) {
    const lead = byId.get(m.leadId);
    parent.set(m.id, lead && lead.id !== m.id && lead.admin ? lead.id : "");
  }
  // Members whose chain is known to reach the top: a later walk stops there,
  // so a long chain of leads is walked once, not once per member.
  const reachesTop = new Set<string>();
  for (const m of members) {
    const seen = new Set<string>([m.id]);
    let up = parent.get(m.id) ?? "";
    while (up !== "" && !reachesTop.has(up) && !seen.has(up)) {
      seen.add(up);
      up = parent.get(up) ?? "";
    }
    if (up !== "" && seen.has(up)) {
      parent.set(m.id, "");
      reachesTop.add(m.id);
    } else for (const id of seen) reachesTop.add(id);
  }
  return parent;
}

/** The groups of the column in order, their lines as drawn with `collapsed`. */
export function peopleHierarchy(snapshot: HierarchyInput, collapsed: CollapsedSet): PeopleGroup[] {
  const teams = new Map(snapshot.teams.map((t) => [t.id, t]));
  const departmentOf = (a: Assignee) => (teams.has(a.teamId) ? a.teamId : "");
  const members = new Map<string, Assignee[]>();
  for (const a of snapshot.assignees) {
    const team = departmentOf(a);
    const list = members.get(team);
    if (list) list.push(a);
    else members.set(team, [a]);
  }
  const groups: PeopleGroup[] = [];
  for (const [teamId, people] of members) {
    if (teamId === "") {
      groups.push({
        teamId,
        lines: people.map((assignee) => ({ kind: "person", assignee, teamId: "", depth: 0, hasReports: false, collapsed: false, parentId: "" })),
      });
      continue;
    }
    const team = teams.get(teamId)!;
    const teamCollapsed = collapsed.has(teamKey(teamId));
    const lines: ColumnLine[] = [{ kind: "team", teamId, name: team.name, collapsed: teamCollapsed }];
    if (!teamCollapsed) lines.push(...departmentLines(teamId, people, collapsed));
    groups.push({ teamId, lines });
  }
  const empty = snapshot.teams.filter((t) => !members.has(t.id)).sort((a, b) => a.sortOrder - b.sortOrder);
  for (const t of empty) groups.push({ teamId: t.id, lines: [{ kind: "team", teamId: t.id, name: t.name, collapsed: collapsed.has(teamKey(t.id)) }] });
  return groups;
}

function departmentLines(teamId: string, people: readonly Assignee[], collapsed: CollapsedSet): PersonLine[] {
  const parent = parentsOf(people);
  const children = new Map<string, Assignee[]>();
  for (const p of people) {
    const up = parent.get(p.id) ?? "";
    const list = children.get(up);
    if (list) list.push(p);
    else children.set(up, [p]);
  }
  const out: PersonLine[] = [];
  // Iterative depth-first walk: a deep chain of leads cannot overflow the stack.
  const stack: { person: Assignee; depth: number }[] = (children.get("") ?? []).map((person) => ({ person, depth: 1 })).reverse();
  while (stack.length > 0) {
    const { person, depth } = stack.pop()!;
    const reports = children.get(person.id) ?? [];
    const hasReports = reports.length > 0;
    const shut = hasReports && collapsed.has(leadKey(person.id));
    out.push({ kind: "person", assignee: person, teamId, depth, hasReports, collapsed: shut, parentId: parent.get(person.id) ?? "" });
    if (!shut) for (let i = reports.length - 1; i >= 0; i--) stack.push({ person: reports[i]!, depth: depth + 1 });
  }
  return out;
}

/** Every line of the column, group after group. */
export const columnLines = (groups: readonly PeopleGroup[]): ColumnLine[] => groups.flatMap((g) => g.lines);

/**
 * The "No team lead" mark: at the top of a department, and neither a lead
 * oneself nor the department's admin (whom nobody in it is above).
 */
export const lacksLead = (line: PersonLine, departmentAdminId = "") =>
  line.depth === 1 && line.teamId !== "" && !line.assignee.admin && line.assignee.id !== departmentAdminId;

/** The keys that must be open for the person to be shown: their department, then each lead up their chain. */
export function revealKeys(snapshot: Pick<TimelineSnapshot, "assignees">, personId: string): string[] {
  const byId = new Map(snapshot.assignees.map((a) => [a.id, a]));
  const person = byId.get(personId);
  if (!person || person.teamId === "") return [];
  const keys = [teamKey(person.teamId)];
  const seen = new Set<string>([person.id]);
  for (let lead = person.leadId; lead !== "" && !seen.has(lead); lead = byId.get(lead)?.leadId ?? "") {
    seen.add(lead);
    keys.push(leadKey(lead));
  }
  return keys;
}

/** The set with the key added, or taken out when it was in. */
export function toggled(set: CollapsedSet, key: string): Set<string> {
  const next = new Set(set);
  if (next.has(key)) next.delete(key);
  else next.add(key);
  return next;
}

/** The set without the given keys; the same set when none of them was in. */
export function withoutKeys(set: CollapsedSet, keys: readonly string[]): CollapsedSet {
  if (!keys.some((k) => set.has(k))) return set;
  const next = new Set(set);
  for (const k of keys) next.delete(k);
  return next;
}

/** Where one viewer's collapsed branches are kept on this machine. */
export const collapsedStorageKey = (viewerId: string | null | undefined) => `qv-collapsed:${viewerId ? viewerId : "anyone"}`;

/** The stored set; a missing, corrupt or non-array value opens every branch. */
export function parseCollapsed(text: string | null): Set<string> {
  if (text == null) return new Set();
  try {
    const value: unknown = JSON.parse(text);
    if (!Array.isArray(value)) return new Set();
    return new Set(value.filter((k): k is string => typeof k === "string"));
  } catch {
    return new Set();
  }
}

export const serializeCollapsed = (set: CollapsedSet) => JSON.stringify([...set]);
