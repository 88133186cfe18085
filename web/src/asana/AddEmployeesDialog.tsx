// "Add Employees": connects Asana when it is not yet, then lets the user pick
// Asana people who are not on the timeline, imports them with their tasks
// and places them in a department, with a role and under a lead. The
// workspace and the imported people are remembered for auto-sync.

import { useCallback, useEffect, useState } from "react";
import { ModalShell } from "../ui/ModalShell";
import { CommandApi } from "../transport/commandApi";
import { failureText } from "../transport/invoke";
import type { Assignee, AsanaWorkspace, Team, TimelineSnapshot } from "../transport/records";
import { initialWorkspace } from "./addEmployees";
import { TokenForm } from "./AsanaTokenForm";
import { ImportForm } from "./ImportPeopleForm";
import { readLastImport } from "./lastImport";

export interface AddEmployeesDialogProps {
  people: readonly Assignee[];
  teams: readonly Team[];
  preselectedTeamId?: string | null;
  onClose: () => void;
  onSnapshot: (snapshot: TimelineSnapshot) => void;
  /** The zoned now the import plans from. */
  now: () => number;
}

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
