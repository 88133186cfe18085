// "Add Employees": connects Asana when it is not yet, then lets the user pick
// Asana people who are not on the timeline, imports them with their tasks
// and places them in a department, with a role and under a lead. The
// workspace and the imported people are remembered for auto-sync.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { ModalShell } from "../ui/ModalShell";
import { ActionsRow, FormCard, FormError } from "../ui/FormCard";
import { ActionButton } from "../ui/ActionButton";
import { TextField } from "../ui/TextField";
import { SearchableSelect } from "../ui/SearchableSelect";
import { ASANA_APP_HOST } from "../richtext/linkPolicy";
import { CommandApi } from "../transport/commandApi";
import { failureText } from "../transport/invoke";
import { listenImportProgress, pageListenEvent, type ImportProgress } from "../transport/events";
import type { Assignee, AsanaUser, AsanaWorkspace, Team, TimelineSnapshot } from "../transport/records";
import {
  addEmployees,
  departmentLeads,
  importedTimeline,
  initialDepartment,
  initialWorkspace,
  NEW_DEPARTMENT,
  NEW_DEPARTMENT_MAX,
  ROLE_MAX,
  usersNotOnTimeline,
  type AddApi,
} from "./addEmployees";
import { EmployeePicker } from "./EmployeePicker";
import { readLastImport, rememberImport } from "./lastImport";

export interface AddEmployeesDialogProps {
  people: readonly Assignee[];
  teams: readonly Team[];
  preselectedTeamId?: string | null;
  onClose: () => void;
  onSnapshot: (snapshot: TimelineSnapshot) => void;
  /** The zoned now the import plans from. */
  now: () => number;
}

const MY_APPS = `https://${ASANA_APP_HOST}/0/my-apps`;

const addApi = (now: () => number): AddApi => ({
  asanaImport: async (workspace, people) => importedTimeline(await CommandApi.asanaImport(workspace, people, now()), CommandApi.getTimeline),
  createTeam: (name, id) => CommandApi.createTeam(name, id),
  setAssigneeTeam: (id, teamId) => CommandApi.setAssigneeTeam(id, teamId),
  setAssigneeRole: (id, role) => CommandApi.setAssigneeRole(id, role),
  setAssigneeLead: (id, leadId) => CommandApi.setAssigneeLead(id, leadId),
});

type Phase = "checking" | "token" | "form";

export function AddEmployeesDialog({ people, teams, preselectedTeamId, onClose, onSnapshot, now }: AddEmployeesDialogProps) {
  const [phase, setPhase] = useState<Phase>("checking");
  const [attempt, setAttempt] = useState(0);
  const [message, setMessage] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [workspaces, setWorkspaces] = useState<AsanaWorkspace[]>([]);
  const [workspace, setWorkspace] = useState<string | null>(null);

  // Steps 1 and 2: connected? then the account's workspaces.
  useEffect(() => {
    let live = true;
    setPhase("checking");
    (async () => {
      try {
        const status = await CommandApi.asanaStatus();
        if (!live) return;
        if (!status.connected) {
          setPhase("token");
          return;
        }
        const account = await CommandApi.asanaAccount();
        if (!live) return;
        setWorkspaces(account.workspaces);
        setWorkspace(initialWorkspace(account.workspaces, readLastImport()?.workspace ?? null));
        setPhase("form");
      } catch (reason) {
        if (!live) return;
        setMessage(failureText(reason, "Could not reach Asana"));
        setPhase("form");
      }
    })();
    return () => {
      live = false;
    };
  }, [attempt]);

  const close = useCallback(() => {
    if (!busy) onClose();
  }, [busy, onClose]);

  return (
    <ModalShell centered busy={busy} onClose={close}>
      {phase === "token" ? (
        <TokenForm
          busy={busy}
          setBusy={setBusy}
          onConnected={() => {
            setMessage(null);
            setAttempt((n) => n + 1);
          }}
          onCancel={close}
        />
      ) : (
        <ImportForm
          people={people}
          teams={teams}
          preselectedTeamId={preselectedTeamId}
          workspaces={workspaces}
          workspace={workspace}
          setWorkspace={setWorkspace}
          checking={phase === "checking"}
          message={message}
          setMessage={setMessage}
          busy={busy}
          setBusy={setBusy}
          onSnapshot={onSnapshot}
          now={now}
          onDone={onClose}
          onCancel={close}
        />
      )}
    </ModalShell>
  );
}

function TokenForm(props: { busy: boolean; setBusy: (b: boolean) => void; onConnected: () => void; onCancel: () => void }) {
  const { busy, setBusy, onConnected, onCancel } = props;
  const [token, setToken] = useState("");
  const [message, setMessage] = useState<string | null>(null);
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => ref.current?.focus(), []);
  const connect = async () => {
    if (busy || token.trim() === "") return;
    setBusy(true);
    setMessage(null);
    try {
      await CommandApi.asanaConnect(token.trim());
      setToken("");
      setBusy(false);
      onConnected();
    } catch (reason) {
      setMessage(failureText(reason, "Could not connect to Asana"));
      setBusy(false);
    }
  };
  return (
    <FormCard
      title="Add Employees"
      subtitle={
        <>
          Connect to Asana: paste a personal access token from{" "}
          <a href={MY_APPS} target="_blank" rel="noreferrer" className="text-[#00A49D] underline">
            {MY_APPS}
          </a>
          . It stays on this computer.
        </>
      }
      onSubmit={() => void connect()}
    >
      <TextField
        ref={ref}
        type="password"
        aria-label="Personal access token"
        placeholder="Personal access token"
        autoComplete="off"
        value={token}
        onChange={(e) => setToken(e.target.value)}
      />
      {message && <FormError>{message}</FormError>}
      <ActionsRow>
        <ActionButton type="submit" disabled={busy || token.trim() === ""}>
          {busy ? "Connecting…" : "Connect"}
        </ActionButton>
        <ActionButton variant="text" onClick={onCancel}>
          Cancel
        </ActionButton>
      </ActionsRow>
    </FormCard>
  );
}

interface ImportFormProps {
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

function ImportForm(props: ImportFormProps) {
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
