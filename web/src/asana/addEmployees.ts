// The add-people dialog's rules apart from its drawing: which Asana users it
// offers, how the search matches, the department and lead choices, and the
// add itself (import, then department, role and lead for each new person).

import type { Assignee, AsanaUser, PickedPerson, Team, TimelineSnapshot } from "../transport/records";

export const NEW_DEPARTMENT = "__new__";
export const NEW_DEPARTMENT_MAX = 40;
export const ROLE_MAX = 60;

/** The users of a workspace that are not linked to a person of the timeline yet. */
export function usersNotOnTimeline(users: readonly AsanaUser[], people: readonly Assignee[]): AsanaUser[] {
  const linked = new Set(people.map((p) => p.asanaGid).filter((g) => g !== ""));
  return users.filter((u) => !linked.has(u.gid));
}

/** Users whose name, a blank and e-mail, lower-cased, contain the trimmed lower-cased search. */
export function searchUsers(users: readonly AsanaUser[], search: string): AsanaUser[] {
  const needle = search.trim().toLowerCase();
  if (needle === "") return [...users];
  return users.filter((u) => `${u.name} ${u.email ?? ""}`.toLowerCase().includes(needle));
}

/** The preselected department when it exists, else the first one, else a new one. */
export function initialDepartment(teams: readonly Team[], preselected: string | null | undefined): string {
  if (preselected && teams.some((t) => t.id === preselected)) return preselected;
  return teams[0]?.id ?? NEW_DEPARTMENT;
}

/** The leads of a department: its people with the lead flag, those without a lead of their own first. */
export function departmentLeads(people: readonly Assignee[], teamId: string): Assignee[] {
  const leads = people.filter((p) => p.teamId === teamId && p.admin);
  return [...leads.filter((p) => p.leadId === ""), ...leads.filter((p) => p.leadId !== "")];
}

/** The workspace to open on: the remembered one when the account has it, else the first. */
export function initialWorkspace(workspaces: readonly { gid: string }[], remembered: string | null): string | null {
  if (remembered != null && workspaces.some((w) => w.gid === remembered)) return remembered;
  return workspaces[0]?.gid ?? null;
}

export interface AddRequest {
  workspace: string;
  /** The chosen users in the order of the users list. */
  picked: PickedPerson[];
  /** A department id or NEW_DEPARTMENT. */
  department: string;
  newDepartmentName: string;
  role: string;
  leadId: string | null;
}

/**
 * The timeline an import answered with. The service answers null when it
 * saved the import but could not read the timeline back; then it is read
 * afresh, so what the import added is shown all the same.
 */
export async function importedTimeline(
  imported: { timeline: TimelineSnapshot | null },
  readTimeline: () => Promise<TimelineSnapshot>,
): Promise<{ timeline: TimelineSnapshot }> {
  return { timeline: imported.timeline ?? (await readTimeline()) };
}

export interface AddApi {
  asanaImport: (workspace: string, people: PickedPerson[]) => Promise<{ timeline: TimelineSnapshot }>;
  createTeam: (name: string, assigneeId: string) => Promise<TimelineSnapshot>;
  setAssigneeTeam: (assigneeId: string, teamId: string) => Promise<TimelineSnapshot>;
  setAssigneeRole: (assigneeId: string, role: string) => Promise<TimelineSnapshot>;
  setAssigneeLead: (assigneeId: string, leadId: string) => Promise<TimelineSnapshot>;
}

/** What is wrong with the request before anything is sent, or null. */
export function addRequestProblem(request: AddRequest): string | null {
  if (request.picked.length === 0) return "Select at least one person";
  if (request.department === NEW_DEPARTMENT && request.newDepartmentName.trim() === "") return "Enter a department name";
  return null;
}

/**
 * Imports the picked users and then places every one who became a person;
 * each snapshot that comes back is handed to `adopt`. The calls run one
 * after another; a failure rejects, and what was done before stays done.
 */
export async function addEmployees(request: AddRequest, api: AddApi, adopt: (s: TimelineSnapshot) => void): Promise<void> {
  const problem = addRequestProblem(request);
  if (problem) throw problem;
  const imported = await api.asanaImport(request.workspace, request.picked);
  let snapshot = imported.timeline;
  adopt(snapshot);
  const personIds: string[] = [];
  for (const user of request.picked) {
    const person = snapshot.assignees.find((a) => a.asanaGid === user.gid);
    if (person) personIds.push(person.id);
  }
  let teamId = request.department;
  for (const id of personIds) {
    if (teamId === NEW_DEPARTMENT) {
      snapshot = await api.createTeam(request.newDepartmentName.trim(), id);
      const created = snapshot.assignees.find((a) => a.id === id)?.teamId;
      if (!created) throw "Could not add the people";
      teamId = created;
    } else {
      snapshot = await api.setAssigneeTeam(id, teamId);
    }
  }
  const role = request.role.trim() === "" ? null : request.role;
  for (const id of personIds) {
    if (role != null) snapshot = await api.setAssigneeRole(id, role);
    if (request.leadId) snapshot = await api.setAssigneeLead(id, request.leadId);
  }
  adopt(snapshot);
}
