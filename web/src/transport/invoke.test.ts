import { describe, expect, it, vi } from "vitest";
import { BIG_REPLY_CHARS, createInvoke, needsDesktopText, NO_CONNECTION, type TransportDeps } from "./invoke";
import type { TokenStore } from "./sessionToken";

function memoryTokens(initial: string | null): TokenStore & { value: string | null } {
  const t = {
    value: initial,
    read: () => t.value,
    write: (v: string | null) => {
      t.value = v;
    },
  };
  return t;
}

function reply(status: number, body: string | null, headers: Record<string, string> = {}) {
  return async () => new Response(body, { status, headers });
}

function setup(opts: { token?: string | null; fetch?: TransportDeps["fetch"]; shell?: TransportDeps["shell"] } = {}) {
  const tokens = memoryTokens(opts.token ?? null);
  const reload = vi.fn();
  const fetch = vi.fn(opts.fetch ?? reply(200, '{"ok":1}'));
  const invoke = createInvoke({ fetch, tokens, reload, serviceOrigin: "https://svc.example/", shell: opts.shell ?? null });
  return { invoke, tokens, reload, fetch };
}

describe("request form", () => {
  it("posts JSON to the service path with the bearer token when one is stored", async () => {
    const { invoke, fetch } = setup({ token: "T1" });
    await invoke("get_timeline", { a: 1, gone: undefined, nil: null });
    const [url, init] = fetch.mock.calls[0]!;
    expect(url).toBe("https://svc.example/api/invoke/get_timeline");
    expect(init).toMatchObject({ method: "POST", credentials: "same-origin", cache: "no-store" });
    expect(init.headers).toEqual({ "Content-Type": "application/json", Authorization: "Bearer T1" });
    expect(init.body).toBe('{"a":1,"nil":null}');
  });

  it("sends no Authorization header and an empty object without a token or arguments", async () => {
    const { invoke, fetch } = setup();
    await invoke("auth_session");
    expect(fetch.mock.calls[0]![1].headers).toEqual({ "Content-Type": "application/json" });
    expect(fetch.mock.calls[0]![1].body).toBe("{}");
  });

  it("routes the five window commands to the shell only when it exists", async () => {
    const shell = { invoke: vi.fn(async () => "from-shell"), listen: vi.fn() };
    const inShell = setup({ shell });
    for (const name of ["asana_pane_open", "asana_pane_bounds", "asana_pane_visible", "asana_pane_close", "set_keep_awake"]) {
      await expect(inShell.invoke(name)).resolves.toBe("from-shell");
    }
    expect(inShell.fetch).not.toHaveBeenCalled();
    await inShell.invoke("get_timeline");
    expect(inShell.fetch).toHaveBeenCalledTimes(1);

    const browser = setup();
    await browser.invoke("set_keep_awake", { on: true });
    expect(browser.fetch.mock.calls[0]![0]).toBe("https://svc.example/api/invoke/set_keep_awake");
  });

  it("routes the shell's own plugin: commands to the shell, and refuses them outside it", async () => {
    const shell = { invoke: vi.fn(async (name: string) => `shell:${name}`), listen: vi.fn() };
    const inShell = setup({ shell });
    for (const name of ["plugin:dialog|save", "plugin:updater|check", "plugin:process|restart", "plugin:window|destroy"]) {
      await expect(inShell.invoke(name, { a: 1 })).resolves.toBe(`shell:${name}`);
    }
    expect(shell.invoke).toHaveBeenCalledWith("plugin:dialog|save", { a: 1 });
    expect(inShell.fetch).not.toHaveBeenCalled();

    const browser = setup();
    await expect(browser.invoke("plugin:updater|check")).rejects.toBe(needsDesktopText("plugin:updater|check"));
    expect(browser.fetch).not.toHaveBeenCalled();
  });

  it("passes a shell rejection through unchanged", async () => {
    const shell = { invoke: vi.fn(async () => Promise.reject("No main window")), listen: vi.fn() };
    const { invoke } = setup({ shell });
    await expect(invoke("asana_pane_close")).rejects.toBe("No main window");
  });
});

describe("reply rules", () => {
  const cases: { name: string; status: number; body: string | null; result: { ok: unknown } | { err: string } }[] = [
    { name: "ok value", status: 200, body: '{"ok":{"x":1}}', result: { ok: { x: 1 } } },
    { name: "ok null", status: 200, body: '{"ok":null}', result: { ok: null } },
    { name: "error text", status: 400, body: '{"error":"This slot is locked"}', result: { err: "This slot is locked" } },
    { name: "error text on 200", status: 200, body: '{"error":"Nope"}', result: { err: "Nope" } },
    { name: "null error on 200", status: 200, body: '{"error":null}', result: { err: "Server error (200)" } },
    { name: "unreadable body", status: 502, body: "<html>", result: { err: "Server error (502)" } },
    { name: "no body on 200", status: 200, body: "", result: { err: "Server error (200)" } },
    { name: "error status without text", status: 500, body: '{"ok":1}', result: { err: "Server error (500)" } },
    { name: "text beyond ASCII, after a byte-order mark", status: 200, body: '\uFEFF{"ok":"Ñandú 東京 🌊"}', result: { ok: "Ñandú 東京 🌊" } },
    { name: "an error text beyond ASCII", status: 409, body: '{"error":"Ça a changé"}', result: { err: "Ça a changé" } },
  ];
  it.each(cases)("$name", async ({ status, body, result }) => {
    const { invoke } = setup({ fetch: reply(status, body) });
    const p = invoke("get_timeline");
    if ("ok" in result) await expect(p).resolves.toEqual(result.ok);
    else await expect(p).rejects.toBe(result.err);
  });

  it("rejects with the no-connection text when the request cannot be made", async () => {
    const { invoke } = setup({ fetch: async () => Promise.reject(new TypeError("Failed to fetch")) });
    await expect(invoke("get_timeline")).rejects.toBe(NO_CONNECTION);
  });
});

describe("session token", () => {
  it("auth_login stores the header token, and a success without it removes the token", async () => {
    const a = setup({ token: "old", fetch: reply(200, '{"ok":{"login":"x"}}', { "x-session-token": "NEW" }) });
    await a.invoke("auth_login", { login: "x", password: "y" });
    expect(a.tokens.value).toBe("NEW");

    const b = setup({ token: "old", fetch: reply(200, '{"ok":{"login":"x"}}') });
    await b.invoke("auth_login", { login: "x", password: "y" });
    expect(b.tokens.value).toBeNull();
  });

  it("a failed auth_login keeps the stored token", async () => {
    const { invoke, tokens, reload } = setup({ token: "old", fetch: reply(401, '{"error":"Wrong email or password"}') });
    await expect(invoke("auth_login", {})).rejects.toBe("Wrong email or password");
    expect(tokens.value).toBe("old");
    expect(reload).not.toHaveBeenCalled();
  });

  it("auth_logout removes the token on any reply, but not when nothing was sent", async () => {
    const a = setup({ token: "T", fetch: reply(500, '{"error":"boom"}') });
    await expect(a.invoke("auth_logout")).rejects.toBe("boom");
    expect(a.tokens.value).toBeNull();

    const b = setup({ token: "T", fetch: async () => Promise.reject(new Error("offline")) });
    await expect(b.invoke("auth_logout")).rejects.toBe(NO_CONNECTION);
    expect(b.tokens.value).toBe("T");
  });

  const unauthorized: { name: string; command: string; token: string | null; reloads: boolean; tokenAfter: string | null }[] = [
    { name: "refused token on a command drops it and reloads", command: "get_timeline", token: "T", reloads: true, tokenAfter: null },
    { name: "a call made without a token does not reload", command: "get_timeline", token: null, reloads: false, tokenAfter: null },
    { name: "auth_session never reloads", command: "auth_session", token: "T", reloads: false, tokenAfter: "T" },
  ];
  it.each(unauthorized)("401: $name", async ({ command, token, reloads, tokenAfter }) => {
    const { invoke, tokens, reload } = setup({ token, fetch: reply(401, '{"error":"Not signed in"}') });
    await expect(invoke(command)).rejects.toBe("Not signed in");
    expect(reload).toHaveBeenCalledTimes(reloads ? 1 : 0);
    expect(tokens.value).toBe(tokenAfter);
  });
});

describe("a big reply", () => {
  // A task queued as the reply arrives runs before a big reply is parsed
  // (the page can draw between reading and parsing), not before a small one.
  it.each([
    { name: "small", size: 100, parsedAfterTask: false },
    { name: "big", size: BIG_REPLY_CHARS, parsedAfterTask: true },
  ])("a $name reply comes back whole, parsed after a task: $parsedAfterTask", async ({ size, parsedAfterTask }) => {
    const text = "x".repeat(size);
    let taskRan = false;
    const { invoke } = setup({
      fetch: async () => {
        setTimeout(() => (taskRan = true), 0);
        return new Response(JSON.stringify({ ok: { text } }), { status: 200 });
      },
    });
    const seen: boolean[] = [];
    const parse = vi.spyOn(JSON, "parse").mockImplementation(function (this: unknown, ...args: Parameters<typeof JSON.parse>) {
      seen.push(taskRan);
      parse.mockRestore();
      return JSON.parse(...args);
    });
    await expect(invoke<{ text: string }>("get_timeline")).resolves.toEqual({ text });
    expect(seen).toEqual([parsedAfterTask]);
  });
});
