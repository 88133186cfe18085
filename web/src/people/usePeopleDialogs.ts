// What the people column asks of the people dialogs' host: open one of the
// dialogs, and the facts and actions of the person menus. Outside a host
// (no screen, no session) nothing is offered.

import { createContext, useContext } from "react";
import type { RoleScope } from "../permissions/roleRules";
import type { MenuTeam } from "./profileMenuModel";

export interface PeopleDialogs {
  openNewDepartment(): void;
  openDepartmentAdmin(teamId: string): void;
  openDeleteDepartment(teamId: string): void;
  openNewTeam(teamId: string): void;
  openClaim(personId: string): void;
  openDeletePerson(personId: string): void;
  openProfile(personId: string): void;
}

export interface PersonMenuFacts {
  scope: RoleScope;
  loginHolders: ReadonlySet<string>;
  /** The departments with their leads, for "Move to". */
  teams: readonly MenuTeam[];
  moveTo(personId: string, teamId: string, leadId: string | null): void;
  /** Opens the new-department dialog; only for those who may make departments. */
  newDepartment?: () => void;
  toggleAdmin(personId: string): void;
}

export const PeopleDialogsContext = createContext<PeopleDialogs | null>(null);
export const PersonMenuContext = createContext<PersonMenuFacts | null>(null);

export function usePeopleDialogs(): PeopleDialogs | null {
  return useContext(PeopleDialogsContext);
}
