// The database export: Ctrl+Shift+E (Cmd+Shift+E) opens the native save dialog
// and copies the database to the chosen file. Only inside the desktop shell,
// and not while typing; a failure of the dialog or of the export shows nothing.

import { useEffect } from "react";
import { CommandApi } from "../transport/commandApi";
import { pageShellChannel } from "../transport/invoke";
import type { ShellChannel } from "../transport/shellChannel";
import { saveDialog, type SaveDialogOptions } from "../transport/shellCommands";

export const EXPORT_DIALOG_OPTIONS: SaveDialogOptions = {
  defaultPath: "tidemarrow-backup.db",
  filters: [{ name: "SQLite database", extensions: ["db", "sqlite"] }],
};

/** Asks where to save, then exports there; a cancelled dialog exports nothing. */
export async function runDatabaseExport(
  shell: ShellChannel,
  exportDatabase: (destPath: string) => Promise<unknown> = CommandApi.exportDatabase,
): Promise<void> {
  const path = await saveDialog(shell, EXPORT_DIALOG_OPTIONS);
  if (path === null) return;
  await exportDatabase(path);
}

/** The parts of a key event the shortcut looks at. */
export interface ShortcutKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey?: boolean;
  target: unknown;
}

function isTyping(target: unknown): boolean {
  if (target === null || typeof target !== "object") return false;
  const el = target as { tagName?: unknown; isContentEditable?: unknown };
  if (el.isContentEditable === true) return true;
  const tag = typeof el.tagName === "string" ? el.tagName.toUpperCase() : "";
  return tag === "INPUT" || tag === "TEXTAREA";
}

export function isExportShortcut(e: ShortcutKey): boolean {
  return (e.ctrlKey || e.metaKey) && e.shiftKey && !e.altKey && e.key.toLowerCase() === "e" && !isTyping(e.target);
}

/** Installs the shortcut while mounted (inside the desktop shell only). */
export function useExportShortcut(): void {
  useEffect(() => {
    const shell = pageShellChannel();
    if (!shell) return;
    const down = (e: KeyboardEvent) => {
      if (!isExportShortcut(e)) return;
      e.preventDefault();
      runDatabaseExport(shell).catch(() => {});
    };
    window.addEventListener("keydown", down);
    return () => window.removeEventListener("keydown", down);
  }, []);
}
