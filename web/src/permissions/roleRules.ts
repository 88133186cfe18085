// Who may do what, from the signed-in person and the snapshot's people and
// departments. These rules decide what the page offers; the service applies
// the same rules before every write, and cases.json tests both sides.

export interface PersonFacts {
  id: string;
  teamId: string;
  /** Leads a team inside their department. */
  admin: boolean;
  leadId: string;
  generalAdmin: boolean;
}

export interface DepartmentFacts {
  id: string;
  adminId: string;
}

export interface RoleScope {
  /** The session's person id; null without a session. */
  viewerId: string | null;
  people: readonly PersonFacts[];
  departments: readonly DepartmentFacts[];
}

export function viewerOf(scope: RoleScope): PersonFacts | null {
  if (scope.viewerId == null || scope.viewerId === "") return null;
  return scope.people.find((p) => p.id === scope.viewerId) ?? null;
}

const personOf = (scope: RoleScope, id: string) => scope.people.find((p) => p.id === id) ?? null;

export function isGeneralAdmin(scope: RoleScope): boolean {
  return viewerOf(scope)?.generalAdmin === true;
}

/** A general admin, or a lead of the department the slot's person belongs to. */
export function isAdminOverSlot(scope: RoleScope, slotAssigneeId: string): boolean {
  const viewer = viewerOf(scope);
  if (!viewer) return false;
  if (viewer.generalAdmin) return true;
  const owner = personOf(scope, slotAssigneeId);
  return viewer.admin && viewer.teamId !== "" && owner != null && owner.teamId === viewer.teamId;
}

export function isDepartmentAdmin(scope: RoleScope, departmentId: string): boolean {
  const viewer = viewerOf(scope);
  if (!viewer) return false;
  return scope.departments.some((d) => d.id === departmentId && d.adminId === viewer.id);
}

export function managesPerson(scope: RoleScope, personId: string): boolean {
  const viewer = viewerOf(scope);
  if (!viewer) return false;
  if (viewer.generalAdmin) return true;
  const person = personOf(scope, personId);
  if (!person) return false;
  if (person.teamId !== "" && scope.departments.some((d) => d.id === person.teamId && d.adminId === viewer.id)) return true;
  if (!viewer.admin || person.id === viewer.id) return false;
  const seen = new Set<string>([person.id]);
  for (let lead = person.leadId; lead !== "" && !seen.has(lead); ) {
    if (lead === viewer.id) return true;
    seen.add(lead);
    lead = personOf(scope, lead)?.leadId ?? "";
  }
  return false;
}

export function mayDeleteSlot(scope: RoleScope, slot: { status: string; assigneeId: string }): boolean {
  if (!viewerOf(scope)) return false;
  return slot.status !== "missed" || isAdminOverSlot(scope, slot.assigneeId);
}

/** "Edit" and "Delete" of a comment: its author, or an admin over the slot's person. */
export function mayChangeComment(scope: RoleScope, authorId: string, slotAssigneeId: string): boolean {
  const viewer = viewerOf(scope);
  if (!viewer) return false;
  return authorId === viewer.id || isAdminOverSlot(scope, slotAssigneeId);
}

/** "Edit…", "Move to" and "Delete…" on a person's row. */
export function offersPersonMenu(scope: RoleScope, personId: string): boolean {
  const viewer = viewerOf(scope);
  return viewer != null && personId !== viewer.id && managesPerson(scope, personId);
}

/** "This is me" on a person who holds no login yet. */
export function offersClaim(scope: RoleScope, personId: string, loginHolders: ReadonlySet<string>): boolean {
  return offersPersonMenu(scope, personId) && !loginHolders.has(personId);
}

/** The "Admin" switch, for a person of an existing department. */
export function offersAdminSwitch(scope: RoleScope, personId: string): boolean {
  const person = personOf(scope, personId);
  return (
    offersPersonMenu(scope, personId) &&
    person != null &&
    person.teamId !== "" &&
    scope.departments.some((d) => d.id === person.teamId)
  );
}

/** "Rename…" and "New Team…" of a department. */
export function offersDepartmentEdit(scope: RoleScope, departmentId: string): boolean {
  return isGeneralAdmin(scope) || isDepartmentAdmin(scope, departmentId);
}

/** "New Department…", "Department admin…", "Delete department…". */
export function offersDepartmentAdmin(scope: RoleScope): boolean {
  return isGeneralAdmin(scope);
}

/** "Add Employees…": connecting the team's Asana, reading its workspace and adding people from it. */
export function offersAsanaConnection(scope: RoleScope): boolean {
  return isGeneralAdmin(scope);
}

/** The planning edge and the holidays in the account panel. */
export function offersTeamSettings(scope: RoleScope): boolean {
  const viewer = viewerOf(scope);
  return viewer != null && (viewer.generalAdmin || viewer.admin);
}

/** Time zone and day start in the profile editor; dragging a person in the people column. */
export function offersProfileTime(scope: RoleScope, personId: string): boolean {
  return managesPerson(scope, personId);
}

export type RuleName =
  | "generalAdmin"
  | "adminOverSlot"
  | "departmentAdmin"
  | "managesPerson"
  | "mayDeleteSlot"
  | "changeComment"
  | "personMenu"
  | "claimProfile"
  | "adminSwitch"
  | "departmentEdit"
  | "departmentAdminActions"
  | "teamSettings"
  | "asanaConnection";

export interface RuleCase {
  rule: RuleName;
  viewer: string | null;
  person?: string;
  department?: string;
  status?: string;
  /** The comment's author, for "changeComment" (the slot's person is `person`). */
  author?: string;
  loginHolders?: string[];
  expect: boolean;
  note: string;
}

/** Evaluates one case of the shared table. */
export function evaluateRule(scope: RoleScope, c: RuleCase): boolean {
  const s = { ...scope, viewerId: c.viewer };
  const person = c.person ?? "";
  switch (c.rule) {
    case "generalAdmin":
      return isGeneralAdmin(s);
    case "adminOverSlot":
      return isAdminOverSlot(s, person);
    case "departmentAdmin":
      return isDepartmentAdmin(s, c.department ?? "");
    case "managesPerson":
      return managesPerson(s, person);
    case "mayDeleteSlot":
      return mayDeleteSlot(s, { status: c.status ?? "pending", assigneeId: person });
    case "changeComment":
      return mayChangeComment(s, c.author ?? "", person);
    case "personMenu":
      return offersPersonMenu(s, person);
    case "claimProfile":
      return offersClaim(s, person, new Set(c.loginHolders ?? []));
    case "adminSwitch":
      return offersAdminSwitch(s, person);
    case "departmentEdit":
      return offersDepartmentEdit(s, c.department ?? "");
    case "departmentAdminActions":
      return offersDepartmentAdmin(s);
    case "teamSettings":
      return offersTeamSettings(s);
    case "asanaConnection":
      return offersAsanaConnection(s);
  }
}
