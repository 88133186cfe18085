// The people and department dialogs' texts and checks without the dialogs:
// who is under a person, the delete subtitle's count, the moves of a deleted
// department's people, and the checks that stop a save before it is sent.

import type { Assignee, Slot } from "../transport/records";

export interface ReportsInfo {
  /** Everyone under the person, through any number of leads. */
  count: number;
  slotCount: number;
}

type CountedSlot = Pick<Slot, "assigneeId" | "delta">;

/** The system lays Offline slots itself; only a person's own tasks count as what a delete takes. */
const ownTask = (s: CountedSlot) => s.delta === "";

export function slotCountOf(slots: readonly CountedSlot[], personId: string): number {
  let n = 0;
  for (const s of slots) if (s.assigneeId === personId && ownTask(s)) n += 1;
  return n;
}

/** Ids of everyone reached by following `leadId` downwards from the person, each once, the person excepted. */
export function reportIds(people: readonly Pick<Assignee, "id" | "leadId">[], personId: string): string[] {
  const under = new Map<string, string[]>();
  for (const p of people) {
    if (p.leadId === "") continue;
    const list = under.get(p.leadId) ?? [];
    list.push(p.id);
    under.set(p.leadId, list);
  }
  const seen = new Set<string>([personId]);
  const found: string[] = [];
  const stack = [...(under.get(personId) ?? [])];
  while (stack.length > 0) {
    const id = stack.shift()!;
    if (seen.has(id)) continue;
    seen.add(id);
    found.push(id);
    stack.push(...(under.get(id) ?? []));
  }
  return found;
}

/** The reports of a person for the delete dialog; undefined when nobody is under them. */
export function reportsOf(
  people: readonly Pick<Assignee, "id" | "leadId">[],
  slots: readonly CountedSlot[],
  personId: string,
): ReportsInfo | undefined {
  const ids = new Set(reportIds(people, personId));
  if (ids.size === 0) return undefined;
  let slotCount = 0;
  for (const s of slots) if (ids.has(s.assigneeId) && ownTask(s)) slotCount += 1;
  return { count: ids.size, slotCount };
}

export function reportsBoxLabel(count: number): string {
  return `Also delete everyone under them (${count} ${count === 1 ? "person" : "people"})`;
}

/** The delete dialog's subtitle for n slots in all. */
export function deletePersonSubtitle(n: number): string {
  if (n <= 0) return "This can’t be undone.";
  return `With ${n} ${n === 1 ? "slot" : "slots"} and comments. This can’t be undone.`;
}

export function claimTexts(name: string, currentName: string): { title: string; subtitle: string } {
  return {
    title: `Sign in as ${name}?`,
    subtitle: `Your login moves to ${name}. ${currentName} stays on the board without a login.`,
  };
}

/** A select over more than this many options has a search field. */
export const SEARCH_OVER = 6;
export const searchable = (options: number) => options > SEARCH_OVER;

export function checkDepartmentName(name: string): string | null {
  return name.trim() === "" ? "Enter a department name" : null;
}

export function checkNewTeam(leadId: string, departmentId: string): string | null {
  if (leadId === "") return "Choose the team lead";
  if (departmentId === "") return "Choose the department";
  return null;
}

/** Where each member of a department being deleted goes; "" while not chosen. */
export interface MoveChoice {
  all: string;
  targets: Readonly<Record<string, string>>;
}

export function moveEveryone(members: readonly string[], departmentId: string): MoveChoice {
  return { all: departmentId, targets: Object.fromEntries(members.map((m) => [m, departmentId])) };
}

/** One member's own choice; the "Move everyone to" choice no longer holds for all. */
export function moveOne(choice: MoveChoice, memberId: string, departmentId: string): MoveChoice {
  return { all: "", targets: { ...choice.targets, [memberId]: departmentId } };
}

/** The moves to send, in member order, or the check's message when someone has no target. */
export function departmentMoves(members: readonly string[], choice: MoveChoice): { moves: [string, string][] } | { error: string } {
  const moves: [string, string][] = [];
  for (const m of members) {
    const target = choice.targets[m] ?? "";
    if (target === "") return { error: "Choose a department for everyone" };
    moves.push([m, target]);
  }
  return { moves };
}
