// The people column's state on the screen: the tree of the snapshot with the
// viewer's collapsed branches (kept per viewer on this machine), the drag of
// a person onto a sibling or a department header, and the department
// headers' actions, each offered only where the service allows it.

import { useCallback, useMemo, useState } from "react";
import { safeStorage } from "../../lib/storage";
import {
  collapsedStorageKey,
  columnLines,
  parseCollapsed,
  peopleHierarchy,
  revealKeys,
  serializeCollapsed,
  toggled,
  withoutKeys,
  leadKey,
  teamKey,
  type CollapsedSet,
  type ColumnLine,
} from "../../people/hierarchy";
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
import type { EditRunner } from "../edits/editRunner";
import { movePerson } from "../edits/personActions";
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

interface Stored {
  key: string;
  set: CollapsedSet;
}

/** The collapsed set of the viewer, read again whenever the viewer changes; every change is written back whole. */
function useCollapsedSet(viewerId: string | null) {
  const key = collapsedStorageKey(viewerId);
  const [stored, setStored] = useState<Stored>(() => ({ key, set: parseCollapsed(safeStorage.get(key)) }));
  const current = stored.key === key ? stored.set : parseCollapsed(safeStorage.get(key));
  if (stored.key !== key) setStored({ key, set: current });
  const change = useCallback(
    (edit: (set: CollapsedSet) => CollapsedSet) =>
      setStored((s) => {
        const base = s.key === key ? s.set : parseCollapsed(safeStorage.get(key));
        const next = edit(base);
        if (next === base && s.key === key) return s;
        safeStorage.set(key, serializeCollapsed(next));
        return { key, set: next };
      }),
    [key],
  );
  return [current, change] as const;
}

export function usePeopleColumn(data: TimelineSnapshot | null, scope: RoleScope, runner: EditRunner, dialogs: DepartmentDialogs = {}) {
  const [collapsed, changeCollapsed] = useCollapsedSet(scope.viewerId);
  const lines: ColumnLine[] | null = useMemo(() => (data ? columnLines(peopleHierarchy(data, collapsed)) : null), [data, collapsed]);

  const toggleBranch = useCallback((personId: string) => changeCollapsed((s) => toggled(s, leadKey(personId))), [changeCollapsed]);
  const toggleDepartment = useCallback((teamId: string) => changeCollapsed((s) => toggled(s, teamKey(teamId))), [changeCollapsed]);
  /** Opens every branch above the person, so that their row is drawn. */
  const reveal = useCallback(
    (personId: string) => {
      if (data) changeCollapsed((s) => withoutKeys(s, revealKeys(data, personId)));
    },
    [data, changeCollapsed],
  );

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
