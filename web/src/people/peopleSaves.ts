// The saves of the people and department dialogs as queued edits: each
// adopts the answers through the store, and `runForDialog` hands a failure
// back to the dialog that asked, which shows its text.

import type { EditAction } from "../timeline/edits/editActions";
import type { EditRunner } from "../timeline/edits/editRunner";
import { movePerson } from "../timeline/edits/personActions";

/** A new department, with its admin moved into it and named its admin when one was chosen. */
export function createDepartment(name: string, adminId: string | null): EditAction {
  return {
    name: "create-department",
    queued: true,
    async perform(ports) {
      const answer = await ports.commit(() => ports.api.createTeam(name.trim(), adminId ?? undefined));
      if (adminId) {
        const teamId = answer.assignees.find((a) => a.id === adminId)?.teamId ?? "";
        if (teamId !== "") await ports.commit(() => ports.api.setDepartmentAdmin(teamId, adminId));
      }
      return [];
    },
  };
}

export function changeDepartmentAdmin(teamId: string, personId: string | null): EditAction {
  return {
    name: "department-admin",
    queued: true,
    async perform(ports) {
      await ports.commit(() => ports.api.setDepartmentAdmin(teamId, personId));
      return [];
    },
  };
}

export function deleteDepartment(teamId: string, moves: [string, string][]): EditAction {
  return {
    name: "delete-department",
    queued: true,
    async perform(ports) {
      await ports.commit(() => ports.api.deleteTeam(teamId, moves));
      return [];
    },
  };
}

/**
 * A team under a lead: the lead moves into the department with no lead
 * above; then, from a fresh read, a lead who landed there and leads nobody
 * yet is made a lead.
 */
export function createTeamUnderLead(leadId: string, departmentId: string): EditAction {
  const move = movePerson(leadId, departmentId, null);
  return {
    name: "new-team",
    queued: true,
    async perform(ports) {
      await move.perform(ports);
      const fresh = await ports.api.getTimeline();
      const lead = fresh.assignees.find((a) => a.id === leadId);
      if (lead && lead.teamId === departmentId && !lead.admin) await ports.commit(() => ports.api.setAssigneeAdmin(leadId, true));
      return [];
    },
  };
}

export function deletePerson(personId: string, withReports: boolean): EditAction {
  return {
    name: "delete-person",
    queued: true,
    async perform(ports) {
      await ports.commit(() => ports.api.deleteAssignee(personId, withReports));
      return [];
    },
  };
}

/** Runs an edit for a dialog: resolves when it succeeded, rejects with the failure the store has shown too. */
export async function runForDialog(runner: Pick<EditRunner, "run">, action: EditAction): Promise<void> {
  let failure: { reason: unknown } | null = null;
  const watched: EditAction = {
    ...action,
    perform: async (ports) => {
      try {
        return await action.perform(ports);
      } catch (reason) {
        failure = { reason };
        throw reason;
      }
    },
  };
  const entries = await runner.run(watched);
  if (failure) throw (failure as { reason: unknown }).reason;
  if (entries == null) throw new Error("");
}
