// The person menu of one row, with the choices the viewer may take on that
// person; nothing on people the viewer does not manage.

import { useContext } from "react";
import { offersAdminSwitch, offersClaim, offersPersonMenu } from "../permissions/roleRules";
import type { Assignee } from "../transport/records";
import { deleteItemState } from "./profileMenuModel";
import { ProfileMenu } from "./ProfileMenu";
import { PeopleDialogsContext, PersonMenuContext } from "./usePeopleDialogs";

export function PersonMenuSlot({ assignee: a }: { assignee: Assignee }) {
  const facts = useContext(PersonMenuContext);
  const dialogs = useContext(PeopleDialogsContext);
  if (!facts || !dialogs || !offersPersonMenu(facts.scope, a.id)) return null;
  return (
    <div className="ml-auto flex shrink-0 self-start">
      <ProfileMenu
        name={a.name}
        onEdit={() => dialogs.openProfile(a.id)}
        onDelete={() => dialogs.openDeletePerson(a.id)}
        canDelete={!deleteItemState(a.id, facts.scope.viewerId).disabled}
        onClaim={offersClaim(facts.scope, a.id, facts.loginHolders) ? () => dialogs.openClaim(a.id) : undefined}
        teams={facts.teams}
        currentTeamId={a.teamId}
        currentLeadId={a.leadId}
        onJoinTeam={(teamId, leadId) => facts.moveTo(a.id, teamId, leadId)}
        onNewDepartment={facts.newDepartment}
        admin={offersAdminSwitch(facts.scope, a.id) ? { on: a.admin, onToggle: () => facts.toggleAdmin(a.id) } : undefined}
      />
    </div>
  );
}
