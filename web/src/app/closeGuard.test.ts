import { describe, expect, it } from "vitest";
import { fakeShellChannel } from "../transport/fakeShellChannel";
import { CLOSE_REQUESTED_EVENT } from "../transport/shellCommands";
import { autoSyncReady, setAutoSyncReady } from "./autoSyncReady";
import { confirmClose, startCloseGuard } from "./closeGuard";

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function guarded(active: boolean) {
  const shell = fakeShellChannel();
  const state = { active, asked: 0 };
  const stop = startCloseGuard(shell, { isActive: () => state.active, ask: () => state.asked++ });
  return { shell, state, stop };
}

describe("close guard", () => {
  it("listens to the main window's close requests", async () => {
    const { shell } = guarded(false);
    await flush();
    expect(shell.calls).toEqual([{ name: "plugin:event|listen", args: { event: CLOSE_REQUESTED_EVENT } }]);
    expect(shell.listening(CLOSE_REQUESTED_EVENT)).toBe(1);
  });

  it("not active: a close request destroys the window at once, without asking", async () => {
    const g = guarded(false);
    await flush();
    g.shell.emit(CLOSE_REQUESTED_EVENT);
    await flush();
    expect(g.state.asked).toBe(0);
    expect(g.shell.names()).toContain("plugin:window|destroy");
  });

  it("active: asks on every request and destroys nothing until Yes", async () => {
    const g = guarded(true);
    await flush();
    g.shell.emit(CLOSE_REQUESTED_EVENT);
    // "Cancel": nothing is sent, and the next close asks again.
    g.shell.emit(CLOSE_REQUESTED_EVENT);
    await flush();
    expect(g.state.asked).toBe(2);
    expect(g.shell.names()).not.toContain("plugin:window|destroy");
    confirmClose(g.shell);
    await flush();
    expect(g.shell.names().filter((n) => n === "plugin:window|destroy")).toHaveLength(1);
  });

  it("reads the active flag at the moment of the request", async () => {
    const g = guarded(true);
    await flush();
    g.state.active = false;
    g.shell.emit(CLOSE_REQUESTED_EVENT);
    await flush();
    expect(g.state.asked).toBe(0);
    expect(g.shell.names()).toContain("plugin:window|destroy");
  });

  it("stopping removes the listener, also before the shell confirmed it", async () => {
    const late = guarded(true);
    late.stop();
    await flush();
    expect(late.shell.names()).toEqual(["plugin:event|listen", "plugin:event|unlisten"]);
    expect(late.shell.listening(CLOSE_REQUESTED_EVENT)).toBe(0);

    const settled = guarded(true);
    await flush();
    settled.stop();
    settled.stop();
    await flush();
    expect(settled.shell.names()).toEqual(["plugin:event|listen", "plugin:event|unlisten"]);
    settled.shell.emit(CLOSE_REQUESTED_EVENT);
    expect(settled.state.asked).toBe(0);
  });

  it("a shell that refuses the listening leaves the guard quiet", async () => {
    const shell = fakeShellChannel();
    shell.listen = () => Promise.reject("plugin:event|listen is not allowed in the window main");
    const stop = startCloseGuard(shell, { isActive: () => true, ask: () => {} });
    await flush();
    stop();
    expect(shell.calls).toEqual([]);
  });
});

describe("close guard while auto-sync runs", () => {
  it("asks only while auto-sync is set up, following the flag from one close to the next", async () => {
    const shell = fakeShellChannel();
    let asked = 0;
    const stop = startCloseGuard(shell, { isActive: autoSyncReady, ask: () => asked++ });
    await flush();
    const destroys = () => shell.names().filter((n) => n === "plugin:window|destroy").length;
    try {
      // Each step: the flag, then one close request; what it came to.
      const steps: [boolean, number, number][] = [
        [false, 0, 1],
        [true, 1, 1],
        [true, 2, 1],
        [false, 2, 2],
      ];
      for (const [ready, askedAfter, destroysAfter] of steps) {
        setAutoSyncReady(ready);
        shell.emit(CLOSE_REQUESTED_EVENT);
        await flush();
        expect([asked, destroys()]).toEqual([askedAfter, destroysAfter]);
      }
    } finally {
      stop();
      setAutoSyncReady(false);
    }
  });
});
