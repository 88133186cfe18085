// The silent update at start-up, inside the desktop shell only: ask the
// updater for a newer release; when there is one, install it and restart,
// with nothing shown to the user. Any failure is a console warning and
// nothing else; the next start tries again.

import type { ShellChannel } from "../transport/shellChannel";
import { checkForUpdate, downloadAndInstallUpdate, restartApp } from "../transport/shellCommands";

export const UPDATE_FAILED_WARNING = "Update check failed";

export async function runStartupUpdate(
  shell: ShellChannel | null,
  warn: (message: string, error: unknown) => void = (message, error) => console.warn(message, error),
): Promise<void> {
  if (!shell) return;
  try {
    const update = await checkForUpdate(shell);
    if (!update) return;
    await downloadAndInstallUpdate(shell);
    await restartApp(shell);
  } catch (error) {
    warn(UPDATE_FAILED_WARNING, error);
  }
}
