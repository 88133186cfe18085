// The form of "Add Employees" once Asana is connected: the workspace, the
// Asana people not yet on the timeline, and the department, role and lead
// they join; adding imports them with their tasks and shows its progress.

import { useEffect, useMemo, useRef, useState } from "react";
import { ActionButton } from "../ui/ActionButton";
import { ActionsRow, FormCard, FormError } from "../ui/FormCard";
import { SearchableSelect } from "../ui/SearchableSelect";
import { TextField } from "../ui/TextField";
import { CommandApi } from "../transport/commandApi";
import { listenImportProgress, pageListenEvent, type ImportProgress } from "../transport/events";
import { failureText } from "../transport/invoke";
import type { Assignee, AsanaUser, AsanaWorkspace, Team, TimelineSnapshot } from "../transport/records";
import {
  addEmployees,
  departmentLeads,
  importedTimeline,
  initialDepartment,
  NEW_DEPARTMENT,
  NEW_DEPARTMENT_MAX,
  ROLE_MAX,
  usersNotOnTimeline,
  type AddApi,
} from "./addEmployees";
import { EmployeePicker } from "./EmployeePicker";
import { rememberImport } from "./lastImport";

const addApi = (now: () => number): AddApi => ({
  asanaImport: async (workspace, people) =>
    importedTimeline(await CommandApi.asanaImport(workspace, people, now()), CommandApi.getTimeline),
  createTeam: (name, id) => CommandApi.createTeam(name, id),
  setAssigneeTeam: (id, teamId) => CommandApi.setAssigneeTeam(id, teamId),
  setAssigneeRole: (id, role) => CommandApi.setAssigneeRole(id, role),
  setAssigneeLead: (id, leadId) => CommandApi.setAssigneeLead(id, leadId),
});

export interface ImportFormProps {
  people: readonly Assignee[];
  teams: readonly Team[];
  preselectedTeamId?: string | null;
  workspaces: AsanaWorkspace[];
  workspace: string | null;
  setWorkspace: (gid: string) => void;
  checking: boolean;
  message: string | null;
  setMessage: (m: string | null) => void;
  busy: boolean;
  setBusy: (b: boolean) => void;
  onSnapshot: (s: TimelineSnapshot) => void;
  now: () => number;
  onDone: () => void;
  onCancel: () => void;
}

export function ImportForm(props: ImportFormProps) {
  const { people, teams, workspaces, workspace, checking, message, setMessage, busy, setBusy } = props;
  const [users, setUsers] = useState<AsanaUser[]>([]);
  const [loadingUsers, setLoadingUsers] = useState(false);
  const [selected, setSelected] = useState<Set<string>>(() => new Set());
  const [department, setDepartment] = useState(() => initialDepartment(teams, props.preselectedTeamId));
  const [newName, setNewName] = useState("");
  const [role, setRole] = useState("");
  const [progress, setProgress] = useState<ImportProgress | null>(null);

  // The linked gids are read when the workspace changes, not on every snapshot.
  const peopleRef = useRef(people);
  peopleRef.current = people;
  useEffect(() => {
    if (workspace == null) return;
    let live = true;
    setLoadingUsers(true);
    setSelected(new Set());
    CommandApi.asanaUsers(workspace).then(
      (list) => {
        if (!live) return;
        setUsers(usersNotOnTimeline(list, peopleRef.current));
        setLoadingUsers(false);
      },
      (reason) => {
        if (!live) return;
        setUsers([]);
        setLoadingUsers(false);
        setMessage(failureText(reason, "Could not load people from Asana"));
      },
    );
    return () => {
      live = false;
    };
  }, [workspace, setMessage]);

  const leads = useMemo(() => (department === NEW_DEPARTMENT ? [] : departmentLeads(people, department)), [people, department]);
  const [leadId, setLeadId] = useState<string | null>(null);
  const chosenLead = leadId != null && leads.some((l) => l.id === leadId) ? leadId : (leads[0]?.id ?? null);

  const departmentOptions = useMemo(
    () => [...teams.map((t) => ({ value: t.id, label: t.name })), { value: NEW_DEPARTMENT, label: "+ New department…" }],
    [teams],
  );

  const add = async () => {
    if (busy || workspace == null) return;
    const picked = users.filter((u) => selected.has(u.gid)).map((u) => ({ gid: u.gid, name: u.name }));
    setBusy(true);
    setMessage(null);
    setProgress(null);
    const stop = await listenImportProgress(pageListenEvent, setProgress).catch(() => () => undefined);
    try {
      await addEmployees(
        { workspace, picked, department, newDepartmentName: newName, role, leadId: chosenLead },
        addApi(props.now),
        props.onSnapshot,
      );
      rememberImport(workspace, picked);
      stop();
      setBusy(false);
      props.onDone();
    } catch (reason) {
      stop();
      setMessage(failureText(reason, "Could not add the people"));
      setBusy(false);
      setProgress(null);
    }
  };

  return (
    <FormCard title="Add Employees" onSubmit={() => void add()}>
      {workspaces.length > 1 && (
        <label className="flex flex-col gap-1 text-[14px] text-[var(--qv-9D9FBE)]">
          Workspace
          <SearchableSelect
            ariaLabel="Workspace"
            placeholder="Find workspace"
            value={workspace ?? ""}
            options={workspaces.map((w) => ({ value: w.gid, label: w.name }))}
            searchable={workspaces.length > 6}
            onChange={props.setWorkspace}
            disabled={busy}
          />
        </label>
      )}
      <EmployeePicker
        users={users}
        loading={checking || loadingUsers}
        selected={selected}
        onToggle={(gid) =>
          setSelected((s) => {
            const next = new Set(s);
            if (!next.delete(gid)) next.add(gid);
            return next;
          })
        }
      />
      <label className="flex flex-col gap-1 text-[14px] text-[var(--qv-9D9FBE)]">
        Add to department
        <SearchableSelect
          ariaLabel="Add to department"
          placeholder="Find department"
          value={department}
          options={departmentOptions}
          searchable={departmentOptions.length > 6}
          onChange={(value) => {
            setDepartment(value);
            setLeadId(null);
            setMessage(null);
          }}
          disabled={busy}
        />
      </label>
      {department === NEW_DEPARTMENT && (
        <TextField
          aria-label="New department name"
          placeholder="New department name"
          maxLength={NEW_DEPARTMENT_MAX}
          value={newName}
          onChange={(e) => setNewName(e.target.value)}
        />
      )}
      <label className="flex flex-col gap-1 text-[14px] text-[var(--qv-9D9FBE)]">
        Role
        <TextField
          aria-label="Role"
          placeholder="Role (e.g. Copywriter)"
          maxLength={ROLE_MAX}
          value={role}
          onChange={(e) => setRole(e.target.value)}
        />
      </label>
      {department === NEW_DEPARTMENT ? (
        <p className="text-[13px] text-[var(--qv-9D9FBE)]">Make the department admin from a person's menu afterwards.</p>
      ) : leads.length > 0 ? (
        <label className="flex flex-col gap-1 text-[14px] text-[var(--qv-9D9FBE)]">
          Reports to
          <SearchableSelect
            ariaLabel="Reports to"
            placeholder="Find team lead"
            value={chosenLead ?? ""}
            options={leads.map((l) => ({ value: l.id, label: l.name }))}
            searchable={leads.length > 6}
            onChange={setLeadId}
            disabled={busy}
          />
        </label>
      ) : (
        <p className="text-[13px] text-[var(--qv-9D9FBE)]">This department has no admin yet: make one from a person's menu.</p>
      )}
      {busy && (
        <div role="status" className="flex flex-col gap-1 text-[13px] text-[var(--qv-9D9FBE)]">
          <span>Adding and importing their tasks…</span>
          {progress && (
            <span data-import-progress="">
              {progress.label} ({progress.done}/{progress.total})
            </span>
          )}
        </div>
      )}
      {message && <FormError>{message}</FormError>}
      <ActionsRow>
        <ActionButton type="submit" disabled={busy || checking || loadingUsers || selected.size === 0}>
          {busy ? "Adding…" : "Add"}
        </ActionButton>
        <ActionButton variant="text" disabled={busy} onClick={props.onCancel}>
          Cancel
        </ActionButton>
      </ActionsRow>
    </FormCard>
  );
}
