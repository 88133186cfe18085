// The desktop shell's own commands that the page uses, as typed calls over the
// window channel: the main window's close request and destroy, the native save
// dialog, opening a link outside, the silent updater and restart. Each takes
// the channel, so that the flows above it can be tested with a fake one.

import type { ShellChannel } from "./shellChannel";

/** The event the shell sends when the user asks to close the main window. */
export const CLOSE_REQUESTED_EVENT = "close-requested";

export interface SaveDialogFilter {
  name: string;
  extensions: string[];
}

export interface SaveDialogOptions {
  defaultPath?: string;
  title?: string;
  filters?: SaveDialogFilter[];
}

/** What the updater's check found: a newer release than the running one. */
export interface AvailableUpdate {
  version: string;
  currentVersion: string;
  date: string;
  body: string;
}

/**
 * Listens to the main window's close requests. While the page listens, the
 * shell keeps the window open on a close and leaves the decision to the page.
 */
export function listenCloseRequests(shell: ShellChannel, handler: () => void): Promise<() => Promise<void>> {
  return shell.listen(CLOSE_REQUESTED_EVENT, () => handler());
}

/** Closes the main window for good (and with it the app). */
export async function destroyWindow(shell: ShellChannel): Promise<void> {
  await shell.invoke("plugin:window|destroy", {});
}

/** The chosen file's path, or null when the dialog was cancelled. */
export async function saveDialog(shell: ShellChannel, options: SaveDialogOptions): Promise<string | null> {
  const chosen = await shell.invoke("plugin:dialog|save", { options });
  return typeof chosen === "string" && chosen !== "" ? chosen : null;
}

/** Hands a web, mail or phone link to the system; the shell refuses anything else. */
export async function openUrl(shell: ShellChannel, url: string): Promise<void> {
  await shell.invoke("plugin:opener|open_url", { url });
}

function readUpdate(value: unknown): AvailableUpdate | null {
  if (value === null || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  if (typeof v.version !== "string" || v.version === "") return null;
  const text = (key: string) => (typeof v[key] === "string" ? (v[key] as string) : "");
  return { version: v.version, currentVersion: text("currentVersion"), date: text("date"), body: text("body") };
}

/** A newer release, or null when there is none. */
export async function checkForUpdate(shell: ShellChannel): Promise<AvailableUpdate | null> {
  return readUpdate(await shell.invoke("plugin:updater|check", {}));
}

export async function downloadAndInstallUpdate(shell: ShellChannel): Promise<void> {
  await shell.invoke("plugin:updater|download_and_install", {});
}

/** Quits and starts the app anew. */
export async function restartApp(shell: ShellChannel): Promise<void> {
  await shell.invoke("plugin:process|restart", {});
}

/**
 * Opens a link outside the page: through the shell's opener inside the
 * desktop app, else in a new browsing context without opener or referrer.
 */
export function openOutsideWith(shell: ShellChannel | null, url: string, open: (url: string) => void): Promise<void> {
  if (shell) return openUrl(shell, url);
  open(url);
  return Promise.resolve();
}
