// The timeline screen's auto-sync: an `AsanaAutoSync` for as long as the
// screen shows a signed-in timeline, its status for the screen, and the close
// guard's flag while auto-sync is set up.

import { useCallback, useEffect, useRef, useState } from "react";
import { setAutoSyncReady } from "../app/autoSyncReady";
import { CommandApi } from "../transport/commandApi";
import { invokeCommand } from "../transport/invoke";
import type { Assignee, PickedPerson } from "../transport/records";
import { AsanaAutoSync, autoSyncIsReady, type AutoSyncStatus } from "./autoSync";
import { readLastImport } from "./lastImport";

/** The snapshot's people with an Asana id, as the import takes them. */
export function linkedPeople(people: readonly Assignee[]): PickedPerson[] {
  return people.filter((p) => p.asanaGid !== "").map((p) => ({ gid: p.asanaGid, name: p.name }));
}

export interface AutoSyncInputs {
  /** A signed-in viewer outside the design screens. */
  on: boolean;
  /** Loads the timeline again; auto-sync waits for it. */
  reload: () => Promise<unknown>;
  linked: PickedPerson[];
  /** The zoned now the import plans from. */
  now: () => number;
}

export function useAsanaAutoSync({ on, reload, linked, now }: AutoSyncInputs) {
  const [status, setStatus] = useState<AutoSyncStatus>({ kind: "idle" });
  const inputs = useRef({ reload, linked, now });
  inputs.current = { reload, linked, now };
  const current = useRef<AsanaAutoSync | null>(null);

  useEffect(() => {
    const sync = new AsanaAutoSync({
      workspace: () => readLastImport()?.workspace ?? null,
      people: () => inputs.current.linked,
      importPeople: (workspace, people) => CommandApi.asanaImport(workspace, people, inputs.current.now()),
      reload: () => inputs.current.reload(),
      keepAwake: (value) => invokeCommand("set_keep_awake", { on: value }),
      now: () => Date.now(),
      onStatus: setStatus,
    });
    current.current = sync;
    sync.setOn(on);
    return () => {
      sync.dispose();
      if (current.current === sync) current.current = null;
    };
  }, [on]);

  // A new session starts from idle.
  useEffect(() => {
    if (!on) setStatus({ kind: "idle" });
  }, [on]);

  const ready = autoSyncIsReady(readLastImport()?.workspace ?? null, linked);
  useEffect(() => {
    setAutoSyncReady(on && ready);
    return () => setAutoSyncReady(false);
  }, [on, ready]);

  const syncNow = useCallback(() => current.current?.syncNow() ?? Promise.resolve(), []);
  /** Before the session ends: the schedule stops and keep-awake is released while the session still holds. */
  const release = useCallback(() => current.current?.release() ?? Promise.resolve(), []);
  return { enabled: true as const, status, ready, syncNow, release };
}
