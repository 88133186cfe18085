import { describe, expect, it, vi } from "vitest";
import { fakeShellChannel } from "../transport/fakeShellChannel";
import { runStartupUpdate, UPDATE_FAILED_WARNING } from "./startupUpdate";

const UPDATE = { version: "0.2.2", currentVersion: "0.2.1", date: "", body: "" };

describe("silent update at start-up", () => {
  it("outside the desktop shell sends nothing", async () => {
    const warn = vi.fn();
    await runStartupUpdate(null, warn);
    expect(warn).not.toHaveBeenCalled();
  });

  it.each([
    ["no update", null],
    ["an answer that is no release", { version: "" }],
  ])("%s: only the check is sent", async (_, answer) => {
    const shell = fakeShellChannel({ "plugin:updater|check": () => answer });
    const warn = vi.fn();
    await runStartupUpdate(shell, warn);
    expect(shell.calls).toEqual([{ name: "plugin:updater|check", args: {} }]);
    expect(warn).not.toHaveBeenCalled();
  });

  it("an update is installed and followed by a restart, asking nothing", async () => {
    const shell = fakeShellChannel({ "plugin:updater|check": () => UPDATE });
    await runStartupUpdate(shell, vi.fn());
    expect(shell.names()).toEqual(["plugin:updater|check", "plugin:updater|download_and_install", "plugin:process|restart"]);
  });

  it.each([
    ["the check", "plugin:updater|check", ["plugin:updater|check"]],
    ["the install", "plugin:updater|download_and_install", ["plugin:updater|check", "plugin:updater|download_and_install"]],
    ["the restart", "plugin:process|restart", ["plugin:updater|check", "plugin:updater|download_and_install", "plugin:process|restart"]],
  ])("a failure of %s is one console warning and the steps after it are not sent", async (_, failing, sent) => {
    const shell = fakeShellChannel({
      "plugin:updater|check": () => UPDATE,
      [failing]: () => Promise.reject("Installing updates is not possible on this system"),
    });
    const warn = vi.fn();
    await runStartupUpdate(shell, warn);
    expect(shell.names()).toEqual(sent);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith(UPDATE_FAILED_WARNING, "Installing updates is not possible on this system");
  });
});
