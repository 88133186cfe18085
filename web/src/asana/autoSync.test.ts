import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AsanaAutoSync, AUTO_SYNC_INTERVAL_MS, autoSyncRunning, type AutoSyncPorts, type AutoSyncStatus } from "./autoSync";

const PAT = { gid: "g1", name: "Pat" };

function setup(over: Partial<AutoSyncPorts> = {}) {
  const statuses: AutoSyncStatus[] = [];
  const calls: string[] = [];
  const ports: AutoSyncPorts = {
    workspace: () => "w",
    people: () => [PAT],
    importPeople: async (w, people) => void calls.push(`import ${w} ${people.map((p) => p.gid).join(",")}`),
    reload: async () => void calls.push("reload"),
    keepAwake: async (on) => void calls.push(`awake ${on}`),
    now: () => Date.now(),
    onStatus: (s) => statuses.push(s),
    ...over,
  };
  return { sync: new AsanaAutoSync(ports), statuses, calls };
}

describe("AsanaAutoSync", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(1_000_000);
  });
  afterEach(() => vi.useRealTimers());

  it("syncs on the next turn, then every five minutes, with keep-awake around it", async () => {
    const { sync, calls, statuses } = setup();
    sync.setOn(true);
    expect(calls).toEqual(["awake true"]);
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toEqual(["awake true", "import w g1", "reload"]);
    expect(statuses).toEqual([{ kind: "running" }, { kind: "ok", atMs: 1_000_000 }]);
    await vi.advanceTimersByTimeAsync(AUTO_SYNC_INTERVAL_MS - 1);
    expect(calls.filter((c) => c.startsWith("import"))).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls.filter((c) => c.startsWith("import"))).toHaveLength(2);
    expect(statuses.at(-1)).toEqual({ kind: "ok", atMs: 1_000_000 + AUTO_SYNC_INTERVAL_MS });
    sync.setOn(false);
    await vi.advanceTimersByTimeAsync(3 * AUTO_SYNC_INTERVAL_MS);
    expect(calls.filter((c) => c.startsWith("import"))).toHaveLength(2);
    expect(calls.at(-1)).toBe("awake false");
  });

  it.each([
    ["no workspace remembered", { workspace: () => null }],
    ["nobody linked", { people: () => [] }],
  ])("with %s it never imports and the status stays idle", async (_case, over) => {
    const { sync, calls, statuses } = setup(over);
    sync.setOn(true);
    await vi.advanceTimersByTimeAsync(2 * AUTO_SYNC_INTERVAL_MS);
    expect(calls).toEqual(["awake true"]);
    expect(statuses).toEqual([]);
  });

  it.each([
    ["a rejection text", "Asana said no", "Asana said no"],
    ["an error object", new Error("Timed out"), "Timed out"],
    ["anything else", { code: 5 }, "Sync failed"],
  ])("a failed import with %s sets the error status, skips the reload and retries on the next tick", async (_case, reason, message) => {
    let fail = true;
    const { sync, calls, statuses } = setup({
      importPeople: async () => {
        calls.push("import");
        if (fail) throw reason;
      },
    });
    sync.setOn(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(statuses.at(-1)).toEqual({ kind: "error", atMs: 1_000_000, message });
    expect(calls).not.toContain("reload");
    expect(autoSyncRunning()).toBe(false);
    fail = false;
    await vi.advanceTimersByTimeAsync(AUTO_SYNC_INTERVAL_MS);
    expect(statuses.at(-1)).toEqual({ kind: "ok", atMs: 1_000_000 + AUTO_SYNC_INTERVAL_MS });
  });

  it("a failed reload is an error too", async () => {
    const { sync, statuses } = setup({ reload: () => Promise.reject("Reload failed") });
    await sync.syncNow();
    expect(statuses.at(-1)).toMatchObject({ kind: "error", message: "Reload failed" });
  });

  it("a sync longer than five minutes is not overlapped, not even by another instance", async () => {
    let finish: () => void = () => undefined;
    let imports = 0;
    const slow = setup({
      importPeople: () => {
        imports++;
        return new Promise<void>((resolve) => (finish = resolve));
      },
    });
    const other = setup({ importPeople: async () => void imports++ });
    slow.sync.setOn(true);
    await vi.advanceTimersByTimeAsync(0);
    await vi.advanceTimersByTimeAsync(2 * AUTO_SYNC_INTERVAL_MS);
    await other.sync.syncNow();
    expect(imports).toBe(1);
    expect(other.statuses).toEqual([]);
    finish();
    await vi.advanceTimersByTimeAsync(0);
    expect(slow.statuses.at(-1)).toMatchObject({ kind: "ok" });
    await other.sync.syncNow();
    expect(imports).toBe(2);
    slow.sync.dispose();
  });

  it("a failing keep-awake does not stop the sync", async () => {
    const { sync, statuses } = setup({ keepAwake: () => Promise.reject(new Error("needs the desktop")) });
    sync.setOn(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(statuses.at(-1)).toMatchObject({ kind: "ok" });
    sync.dispose();
  });

  it("release settles once keep-awake is released, and a dispose after it sends nothing more", async () => {
    let answer: () => void = () => {};
    const calls: string[] = [];
    const { sync } = setup({
      keepAwake: (on) => {
        calls.push(`awake ${on}`);
        return on ? Promise.resolve() : new Promise<void>((r) => (answer = r));
      },
    });
    sync.setOn(true);
    let released = false;
    const done = sync.release().then(() => (released = true));
    await Promise.resolve();
    expect(released).toBe(false);
    answer();
    await done;
    sync.dispose();
    expect(calls).toEqual(["awake true", "awake false"]);
  });

  it("dispose stops the timers and releases keep-awake once", async () => {
    const { sync, calls } = setup();
    sync.setOn(true);
    sync.dispose();
    sync.dispose();
    sync.setOn(true);
    await vi.advanceTimersByTimeAsync(2 * AUTO_SYNC_INTERVAL_MS);
    expect(calls).toEqual(["awake true", "awake false"]);
  });
});
