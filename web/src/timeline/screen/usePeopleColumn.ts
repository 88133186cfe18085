// The people column's state on the screen: the tree of the snapshot with the
// viewer's collapsed branches (the controller's, kept per viewer), the drag of
// a person onto a sibling or a department header, and the department
// headers' actions, each offered only where the service allows it.

import { useCallback, useMemo } from "react";
import { columnLines, peopleHierarchy, type ColumnLine } from "../../people/hierarchy";
import { planPersonDrop } from "../../people/personDrop";
import {
  managesPerson,
  offersAsanaConnection,
  offersDepartmentAdmin,
  offersDepartmentEdit,
  type RoleScope,
} from "../../permissions/roleRules";
import type { Team, TimelineSnapshot } from "../../transport/records";
import { renameDepartment, reorderPeople } from "../edits/columnActions";
import { movePerson } from "../edits/personActions";
import type { TimelineController } from "../store/timelineController";
import { useController } from "../store/useController";
import { usePeopleDrag } from "./usePeopleDrag";

/** The department dialogs the screen may open; each is offered only when given and allowed. */
export interface DepartmentDialogs {
  newDepartment?: () => void;
  newTeam?: (teamId: string) => void;
  departmentAdmin?: (teamId: string) => void;
  deleteDepartment?: (teamId: string) => void;
  /** The add-people dialog with the department preselected. */
  addEmployees?: (teamId: string) => void;
}

export interface DepartmentHeaderActions {
  onRename?: (name: string) => void;
  onNewDepartment?: () => void;
  onNewTeam?: () => void;
  onAddEmployees?: () => void;
  onDepartmentAdmin?: () => void;
  onDelete?: () => void;
}

export function usePeopleColumn(controller: TimelineController, data: TimelineSnapshot | null, scope: RoleScope, dialogs: DepartmentDialogs = {}) {
  const { runner, toggleBranch, toggleDepartment, reveal } = controller;
  const collapsed = useController(controller, (s) => s.screen.collapsed);
  const lines: ColumnLine[] | null = useMemo(() => (data ? columnLines(peopleHierarchy(data, collapsed)) : null), [data, collapsed]);

  const drag = usePeopleDrag({
    canDrag: (id) => managesPerson(scope, id),
    drop: (id, over) => {
      if (!data) return;
      const plan = planPersonDrop(data, id, over, (p) => managesPerson(scope, p));
      if (plan.kind === "department") void runner.run(movePerson(plan.personId, plan.teamId, null));
      else if (plan.kind === "reorder") void runner.run(reorderPeople(plan.order, plan.sent));
    },
  });

  const { newDepartment, newTeam, departmentAdmin, deleteDepartment, addEmployees } = dialogs;
  const headerActions = useCallback(
    (team: Team): DepartmentHeaderActions => {
      const edit = offersDepartmentEdit(scope, team.id);
      const admin = offersDepartmentAdmin(scope);
      return {
        onRename: edit ? (name) => void runner.run(renameDepartment(team.id, name)) : undefined,
        onNewDepartment: admin && newDepartment ? newDepartment : undefined,
        onNewTeam: edit && newTeam ? () => newTeam(team.id) : undefined,
        onAddEmployees: offersAsanaConnection(scope) && addEmployees ? () => addEmployees(team.id) : undefined,
        onDepartmentAdmin: admin && departmentAdmin ? () => departmentAdmin(team.id) : undefined,
        onDelete: admin && deleteDepartment ? () => deleteDepartment(team.id) : undefined,
      };
    },
    [scope, runner, newDepartment, newTeam, departmentAdmin, deleteDepartment, addEmployees],
  );

  return { lines, collapsed, toggleBranch, toggleDepartment, reveal, drag, headerActions };
}

export type PeopleColumn = ReturnType<typeof usePeopleColumn>;
