import { describe, expect, it } from "vitest";
import { createShellChannel, hasShellChannel, isShellPluginCommand } from "./shellChannel";

interface Posted {
  id: number;
  name: string;
  args: Record<string, unknown>;
}

// A page window whose shell side the test plays: messages are collected and
// answered by hand, events are sent through window.__tidemarrowEvent.
function shellWindow() {
  const posted: Posted[] = [];
  const win: Record<string, unknown> & {
    __tidemarrowReply?: (id: number, ok: boolean, payload: unknown) => void;
    __tidemarrowEvent?: (event: string, payload: unknown) => void;
  } = {
    webkit: { messageHandlers: { tidemarrow: { postMessage: (m: Posted) => posted.push(m) } } },
  };
  const channel = createShellChannel(win)!;
  const last = () => posted[posted.length - 1]!;
  const reply = (ok: boolean, payload: unknown, message = last()) => win.__tidemarrowReply!(message.id, ok, payload);
  const event = (name: string, payload: unknown) => win.__tidemarrowEvent!(name, payload);
  return { win, channel, posted, last, reply, event };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("channel probe", () => {
  it.each([
    [{ webkit: { messageHandlers: { tidemarrow: { postMessage: () => {} } } } }, true],
    [{ webkit: { messageHandlers: { other: { postMessage: () => {} } } } }, false],
    [{ webkit: { messageHandlers: { tidemarrow: {} } } }, false],
    [{}, false],
    [undefined, false],
  ])("%j inside the shell: %s", (win, inside) => {
    expect(hasShellChannel(win)).toBe(inside);
    expect(createShellChannel(win) !== null).toBe(inside);
  });

  it.each([
    ["plugin:dialog|save", true],
    ["plugin:event|listen", true],
    ["set_keep_awake", false],
    ["get_timeline", false],
    ["Plugin:dialog|save", false],
  ])("%s is a shell command: %s", (name, shell) => expect(isShellPluginCommand(name)).toBe(shell));
});

describe("calls", () => {
  it("posts {id, name, args} and resolves with the payload of its own reply", async () => {
    const s = shellWindow();
    const first = s.channel.invoke("asana_pane_close", {});
    const second = s.channel.invoke("plugin:dialog|save", { options: {} });
    expect(s.posted.map((p) => [p.id, p.name])).toEqual([
      [1, "asana_pane_close"],
      [2, "plugin:dialog|save"],
    ]);
    s.reply(true, "/tmp/a.db", s.posted[1]);
    s.reply(true, undefined, s.posted[0]);
    await expect(second).resolves.toBe("/tmp/a.db");
    await expect(first).resolves.toBe(null);
  });

  it("rejects with the shell's text; a reply to an unknown id changes nothing", async () => {
    const s = shellWindow();
    const call = s.channel.invoke("plugin:process|exit", {});
    s.win.__tidemarrowReply!(99, true, "stray");
    s.reply(false, "plugin:process|exit is not allowed in the window main");
    await expect(call).rejects.toBe("plugin:process|exit is not allowed in the window main");
  });
});

describe("events", () => {
  it("listens through plugin:event|listen and hands each event to every handler of its name", async () => {
    const s = shellWindow();
    const got: string[] = [];
    const a = s.channel.listen("close-requested", (p) => got.push(`a:${JSON.stringify(p)}`));
    expect(s.last()).toMatchObject({ name: "plugin:event|listen", args: { event: "close-requested" } });
    s.reply(true, 1);
    await a;
    const b = s.channel.listen("close-requested", () => got.push("b"));
    s.reply(true, 2);
    await b;
    s.event("close-requested", null);
    s.event("asana-import-progress", { done: 1 });
    expect(got).toEqual(["a:null", "b"]);
  });

  it("delivers an event that arrives before the shell's answer to listen", async () => {
    const s = shellWindow();
    const got: unknown[] = [];
    const listening = s.channel.listen("close-requested", (p) => got.push(p));
    s.event("close-requested", { why: "user" });
    s.reply(true, 7);
    await listening;
    expect(got).toEqual([{ why: "user" }]);
  });

  it("unlisten stops the handler at once and tells the shell the listener id, once", async () => {
    const s = shellWindow();
    const got: string[] = [];
    const listening = s.channel.listen("close-requested", () => got.push("x"));
    s.reply(true, 5);
    const unlisten = await listening;
    const done = unlisten();
    expect(s.last()).toMatchObject({ name: "plugin:event|unlisten", args: { event: "close-requested", eventId: 5 } });
    s.event("close-requested", null);
    s.reply(true, null);
    await done;
    const count = s.posted.length;
    await unlisten();
    expect(s.posted.length).toBe(count);
    expect(got).toEqual([]);
  });

  it("a refused listen rejects with the text and leaves no handler behind", async () => {
    const s = shellWindow();
    const got: string[] = [];
    const listening = s.channel.listen("close-requested", () => got.push("x"));
    s.reply(false, "plugin:event|listen: the event's name is missing");
    await expect(listening).rejects.toBe("plugin:event|listen: the event's name is missing");
    await flush();
    s.event("close-requested", null);
    expect(got).toEqual([]);
  });

  it("the same function listening twice is two listeners", async () => {
    const s = shellWindow();
    let count = 0;
    const handler = () => count++;
    const first = s.channel.listen("e", handler);
    s.reply(true, 1);
    const stopFirst = await first;
    const second = s.channel.listen("e", handler);
    s.reply(true, 2);
    await second;
    s.event("e", null);
    expect(count).toBe(2);
    void stopFirst();
    s.event("e", null);
    expect(count).toBe(3);
  });
});
