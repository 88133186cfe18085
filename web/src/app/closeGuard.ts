// The close guard's flow, apart from its card: while the page listens, the
// shell turns a close of the main window into a "close-requested" event and
// the page decides. Active (auto-sync set up): ask first; otherwise close at
// once. The answer "Yes" destroys the window.

import type { ShellChannel } from "../transport/shellChannel";
import { destroyWindow, listenCloseRequests } from "../transport/shellCommands";

export const CLOSE_GUARD_MESSAGE = "Stop auto-sync and close?";
export const CLOSE_GUARD_SUBTITLE = "Autosync runs only while app is working.";

export interface CloseGuardHooks {
  /** Read at the moment of each request. */
  isActive(): boolean;
  /** Opens the confirmation; its "Yes" calls confirmClose. */
  ask(): void;
}

/**
 * Listens to close requests until the returned function is called, which also
 * works before the listening has been confirmed by the shell.
 */
export function startCloseGuard(shell: ShellChannel, hooks: CloseGuardHooks): () => void {
  let stopped = false;
  let unlisten: (() => Promise<void>) | null = null;
  listenCloseRequests(shell, () => {
    if (stopped) return;
    if (hooks.isActive()) hooks.ask();
    else confirmClose(shell);
  }).then(
    (stop) => {
      if (stopped) stop().catch(() => {});
      else unlisten = stop;
    },
    // Not listening: the shell then closes the window without asking.
    () => {},
  );
  return () => {
    if (stopped) return;
    stopped = true;
    unlisten?.().catch(() => {});
    unlisten = null;
  };
}

export function confirmClose(shell: ShellChannel): void {
  destroyWindow(shell).catch(() => {});
}
