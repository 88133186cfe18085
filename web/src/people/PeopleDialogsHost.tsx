// The one host of the people and department dialogs on the timeline screen:
// it gives the people column the openers and the person menus' facts, draws
// the open dialog over the current snapshot and sends its save through the
// screen's write queue.

import { useCallback, useMemo, useState, type ReactNode } from "react";
import { offersDepartmentAdmin, type RoleScope } from "../permissions/roleRules";
import type { EditRunner } from "../timeline/edits/editRunner";
import { adminSwitchAsks, movePerson, setTeamAdmin } from "../timeline/edits/personActions";
import type { TimelineStore } from "../timeline/store/timelineStore";
import { useTimeline } from "../timeline/store/useTimeline";
import { CommandApi } from "../transport/commandApi";
import { failureText } from "../transport/invoke";
import type { SessionUser, TimelineSnapshot } from "../transport/records";
import { ConfirmDialog } from "../ui/ConfirmDialog";
import { ClaimLoginDialog } from "./dialogs/ClaimLoginDialog";
import { DeleteDepartmentDialog } from "./dialogs/DeleteDepartmentDialog";
import { DeletePersonDialog } from "./dialogs/DeletePersonDialog";
import { DepartmentAdminDialog } from "./dialogs/DepartmentAdminDialog";
import { NewDepartmentDialog } from "./dialogs/NewDepartmentDialog";
import { NewTeamDialog } from "./dialogs/NewTeamDialog";
import { reportsOf, slotCountOf } from "./peopleDialogsModel";
import { changeDepartmentAdmin, createDepartment, createTeamUnderLead, deleteDepartment, deletePerson, runForDialog } from "./peopleSaves";
import { ProfileEditor } from "./ProfileEditor";
import { profileZoneOf } from "./profileZone";
import { useLoginHolders } from "./useLoginHolders";
import { PeopleDialogsContext, PersonMenuContext, type PeopleDialogs, type PersonMenuFacts } from "./usePeopleDialogs";

type Request =
  | { kind: "newDepartment" }
  | { kind: "departmentAdmin" | "deleteDepartment" | "newTeam"; teamId: string }
  | { kind: "claim" | "deletePerson" | "profile"; personId: string };

/** Which dialog is open, and the openers the screen hands to the people column and the rows. */
export function usePeopleDialogRequests() {
  const [request, setRequest] = useState<Request | null>(null);
  const close = useCallback(() => setRequest(null), []);
  const dialogs: PeopleDialogs = useMemo(
    () => ({
      openNewDepartment: () => setRequest({ kind: "newDepartment" }),
      openDepartmentAdmin: (teamId) => setRequest({ kind: "departmentAdmin", teamId }),
      openDeleteDepartment: (teamId) => setRequest({ kind: "deleteDepartment", teamId }),
      openNewTeam: (teamId) => setRequest({ kind: "newTeam", teamId }),
      openClaim: (personId) => setRequest({ kind: "claim", personId }),
      openDeletePerson: (personId) => setRequest({ kind: "deletePerson", personId }),
      openProfile: (personId) => setRequest({ kind: "profile", personId }),
    }),
    [],
  );
  return { request, close, dialogs };
}

export type PeopleDialogRequests = ReturnType<typeof usePeopleDialogRequests>;

export interface PeopleDialogsHostProps {
  requests: PeopleDialogRequests;
  store: TimelineStore;
  runner: EditRunner;
  session: SessionUser | undefined;
  scope: RoleScope;
  onSessionChange?: (session: SessionUser | null) => void;
  children: ReactNode;
}

export function PeopleDialogsHost({ requests, store, runner, session, scope, onSessionChange, children }: PeopleDialogsHostProps) {
  const data = useTimeline(store, (s) => s.data);
  const appZone = useTimeline(store, (s) => s.settings.zone);
  const { request, close, dialogs } = requests;
  const [adminQuestion, setAdminQuestion] = useState<string | null>(null);
  const loginHolders = useLoginHolders(session != null, data?.assignees.length ?? 0);

  const teams = data?.teams;
  const people = data?.assignees;
  const facts: PersonMenuFacts = useMemo(
    () => ({
      scope,
      loginHolders,
      teams: (teams ?? []).map((t) => ({
        id: t.id,
        name: t.name,
        leads: (people ?? []).filter((p) => p.teamId === t.id && p.admin).map((p) => ({ id: p.id, name: p.name })),
      })),
      moveTo: (personId, teamId, leadId) => void runner.run(movePerson(personId, teamId, leadId)),
      newDepartment: offersDepartmentAdmin(scope) ? dialogs.openNewDepartment : undefined,
      toggleAdmin: (personId) => {
        const snap = store.getState().data;
        const person = snap?.assignees.find((a) => a.id === personId);
        if (!snap || !person) return;
        if (adminSwitchAsks(person, !person.admin, snap.teams)) setAdminQuestion(personId);
        else void runner.run(setTeamAdmin(personId, !person.admin));
      },
    }),
    [scope, loginHolders, teams, people, runner, store, dialogs],
  );

  return (
    <PeopleDialogsContext.Provider value={dialogs}>
      <PersonMenuContext.Provider value={session ? facts : null}>
        {children}
        {request && data && session && (
          <OpenDialog request={request} data={data} session={session} close={close} host={{ store, runner, onSessionChange, appZone, scope }} />
        )}
        <ConfirmDialog
          open={adminQuestion != null}
          message="Change team admin?"
          onYes={() => {
            if (adminQuestion) void runner.run(setTeamAdmin(adminQuestion, true));
            setAdminQuestion(null);
          }}
          onCancel={() => setAdminQuestion(null)}
        />
      </PersonMenuContext.Provider>
    </PeopleDialogsContext.Provider>
  );
}

interface OpenDialogProps {
  request: Request;
  data: TimelineSnapshot;
  session: SessionUser;
  close: () => void;
  host: { store: TimelineStore; runner: EditRunner; onSessionChange?: (s: SessionUser | null) => void; appZone: string; scope: RoleScope };
}

/** The dialog of a request over the current snapshot; nothing once its person or department is gone. */
function OpenDialog({ request, data, session, close, host }: OpenDialogProps) {
  const { store, runner, onSessionChange } = host;
  const everyone = data.assignees.map((a) => ({ id: a.id, name: a.name }));
  const departments = data.teams.map((t) => ({ id: t.id, name: t.name }));
  const run = runForDialog.bind(null, runner);

  if (request.kind === "newDepartment") {
    return <NewDepartmentDialog people={everyone} onClose={close} onSave={(name, adminId) => run(createDepartment(name, adminId))} />;
  }
  if ("teamId" in request) {
    const team = data.teams.find((t) => t.id === request.teamId);
    if (!team) return null;
    const members = data.assignees.filter((a) => a.teamId === team.id).map((a) => ({ id: a.id, name: a.name }));
    if (request.kind === "departmentAdmin") {
      return (
        <DepartmentAdminDialog name={team.name} people={members} current={team.adminId} onClose={close} onSave={(id) => run(changeDepartmentAdmin(team.id, id))} />
      );
    }
    if (request.kind === "deleteDepartment") {
      return (
        <DeleteDepartmentDialog
          name={team.name}
          people={members}
          departments={departments.filter((d) => d.id !== team.id)}
          onClose={close}
          onSave={(moves) => run(deleteDepartment(team.id, moves))}
        />
      );
    }
    return (
      <NewTeamDialog people={everyone} departments={departments} departmentId={team.id} onClose={close} onSave={(lead, dept) => run(createTeamUnderLead(lead, dept))} />
    );
  }

  const person = data.assignees.find((a) => a.id === request.personId);
  if (!person) return null;
  if (request.kind === "claim") {
    const currentName = data.assignees.find((a) => a.id === session.assigneeId)?.name ?? session.displayName;
    return (
      <ClaimLoginDialog
        name={person.name}
        currentName={currentName}
        onClose={close}
        onConfirm={async () => {
          const user = await CommandApi.claimAssignee(person.id);
          onSessionChange?.(user);
        }}
      />
    );
  }
  if (request.kind === "deletePerson") {
    return (
      <DeletePersonDialog
        name={person.name}
        slotCount={slotCountOf(data.slots, person.id)}
        reports={reportsOf(data.assignees, data.slots, person.id)}
        onClose={close}
        onConfirm={async (withReports) => {
          await run(deletePerson(person.id, withReports));
          // Undo entries may name the people just deleted.
          runner.history.clear();
        }}
      />
    );
  }
  const viewer = data.assignees.find((a) => a.id === session.assigneeId);
  return (
    <ProfileEditor
      assignee={person}
      onClose={close}
      onSaved={(snapshot) => {
        store.setData(snapshot);
        if (person.id === session.assigneeId) {
          CommandApi.authSession().then(
            (s) => s && onSessionChange?.(s),
            (reason) => store.reportError(failureText(reason, "Could not read the account")),
          );
        }
      }}
      zone={profileZoneOf({
        person,
        appZone: host.appZone,
        calendar: () => store.getState().calendar,
        now: store.now,
        viewer: { id: session.assigneeId, generalAdmin: viewer?.generalAdmin === true },
        runner,
      })}
    />
  );
}
