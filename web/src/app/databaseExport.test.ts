import { describe, expect, it, vi } from "vitest";
import { fakeShellChannel } from "../transport/fakeShellChannel";
import { EXPORT_DIALOG_OPTIONS, isExportShortcut, runDatabaseExport, type ShortcutKey } from "./databaseExport";

describe("database export", () => {
  it("opens the save dialog with the default name and the SQLite filter", async () => {
    const shell = fakeShellChannel({ "plugin:dialog|save": () => null });
    await runDatabaseExport(shell, vi.fn());
    expect(shell.calls).toEqual([
      {
        name: "plugin:dialog|save",
        args: {
          options: {
            defaultPath: "tidemarrow-backup.db",
            filters: [{ name: "SQLite database", extensions: ["db", "sqlite"] }],
          },
        },
      },
    ]);
    expect(EXPORT_DIALOG_OPTIONS.defaultPath).toBe("tidemarrow-backup.db");
  });

  it.each([
    ["cancelled", null, null],
    ["empty path", "", null],
    ["chosen path", "/home/ana/backup.db", "/home/ana/backup.db"],
  ])("%s: exports to %s", async (_, answer, exported) => {
    const shell = fakeShellChannel({ "plugin:dialog|save": () => answer });
    const exportDatabase = vi.fn(async () => null);
    await runDatabaseExport(shell, exportDatabase);
    if (exported === null) expect(exportDatabase).not.toHaveBeenCalled();
    else expect(exportDatabase).toHaveBeenCalledWith(exported);
  });

  it("a failed dialog exports nothing and rejects for the caller to ignore", async () => {
    const shell = fakeShellChannel({
      "plugin:dialog|save": () => Promise.reject("plugin:dialog|save is not allowed in the window main"),
    });
    const exportDatabase = vi.fn();
    await expect(runDatabaseExport(shell, exportDatabase)).rejects.toBeDefined();
    expect(exportDatabase).not.toHaveBeenCalled();
  });
});

describe("export shortcut", () => {
  const key = (over: Partial<ShortcutKey>): ShortcutKey => ({
    key: "E",
    ctrlKey: true,
    metaKey: false,
    shiftKey: true,
    altKey: false,
    target: { tagName: "DIV", isContentEditable: false },
    ...over,
  });
  it.each<[string, Partial<ShortcutKey>, boolean]>([
    ["Ctrl+Shift+E", {}, true],
    ["Cmd+Shift+E", { ctrlKey: false, metaKey: true }, true],
    ["lower-case key", { key: "e" }, true],
    ["on the page body", { target: null }, true],
    ["without Shift", { shiftKey: false, key: "e" }, false],
    ["without Ctrl or Cmd", { ctrlKey: false }, false],
    ["with Alt", { altKey: true }, false],
    ["another key", { key: "S" }, false],
    ["typing in the search box", { target: { tagName: "INPUT" } }, false],
    ["typing in a text area", { target: { tagName: "textarea" } }, false],
    ["typing in editable text", { target: { tagName: "DIV", isContentEditable: true } }, false],
  ])("%s: %s", (_, over, taken) => expect(isExportShortcut(key(over))).toBe(taken));
});
