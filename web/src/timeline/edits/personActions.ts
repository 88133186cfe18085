// Writes about people that the screen queues: moving a person to a department
// and lead, and the team-admin switch with its question.

import type { Assignee, Team } from "../../transport/records";
import type { EditAction } from "./editActions";

/** Moves a person: the department first when it differs, then the lead wanted (none for empty or the person itself). */
export function movePerson(personId: string, teamId: string, leadId: string | null): EditAction {
  return {
    name: "move-person",
    queued: true,
    async perform(ports) {
      const person = ports.current()?.assignees.find((a) => a.id === personId);
      if (!person) return [];
      let after = person;
      if (person.teamId !== teamId) {
        const answer = await ports.commit(() => ports.api.setAssigneeTeam(personId, teamId));
        after = answer.assignees.find((a) => a.id === personId) ?? person;
      }
      const wanted = !leadId || leadId === personId ? "" : leadId;
      if (wanted !== after.leadId) await ports.commit(() => ports.api.setAssigneeLead(personId, wanted === "" ? null : wanted));
      return [];
    },
  };
}

export function setTeamAdmin(personId: string, admin: boolean): EditAction {
  return {
    name: "team-admin",
    queued: true,
    async perform(ports) {
      await ports.commit(() => ports.api.setAssigneeAdmin(personId, admin));
      return [];
    },
  };
}

/** Turning Admin on for someone who reports to a lead that is no department admin asks "Change team admin?" first. */
export function adminSwitchAsks(person: Pick<Assignee, "leadId">, turnOn: boolean, teams: readonly Pick<Team, "adminId">[]): boolean {
  if (!turnOn || person.leadId === "") return false;
  return !teams.some((t) => t.adminId !== "" && t.adminId === person.leadId);
}
