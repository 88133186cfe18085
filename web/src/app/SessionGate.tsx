import { useEffect, useState } from "react";
import { SignInScreen } from "../signin/SignInScreen";
import { TimelineScreen } from "../timeline/screen/TimelineScreen";
import { CommandApi } from "../transport/commandApi";
import type { SessionUser } from "../transport/records";
import { useAutoSyncReady } from "./autoSyncReady";
import { CloseGuard } from "./CloseGuard";
import { useExportShortcut } from "./databaseExport";

/** Sign-in or the timeline, by the back end's answer to auth_session. */
export function SessionGate() {
  const [session, setSession] = useState<SessionUser | null | undefined>(undefined);

  useEffect(() => {
    let live = true;
    CommandApi.authSession().then(
      (s) => live && setSession(s ?? null),
      () => live && setSession(null),
    );
    return () => {
      live = false;
    };
  }, []);

  if (session === undefined) return <div className="h-full bg-[var(--qv-212631)]" />;
  if (session === null) return <SignInScreen onSignedIn={setSession} />;
  return (
    <div className="flex h-full flex-col bg-[var(--qv-181C23)]">
      <TimelineScreen key={session.login} session={session} onSessionChange={setSession} />
      <TimelineEdges />
    </div>
  );
}

/** The desktop shell's edges of the timeline screen: the export shortcut and the close guard. */
function TimelineEdges() {
  useExportShortcut();
  // The guard asks only while Asana auto-sync is set up.
  return <CloseGuard active={useAutoSyncReady()} />;
}
