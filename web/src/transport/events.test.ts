import { describe, expect, it, vi } from "vitest";
import { createEventListener, createSseParser, listenImportProgress, type SseEvent } from "./events";
import { fakeShellChannel } from "./fakeShellChannel";
import type { TokenStore } from "./sessionToken";

function tokens(value: string | null): TokenStore {
  return { read: () => value, write: () => undefined };
}

/** A response whose body the test feeds piece by piece, then ends. */
function streamResponse(status = 200) {
  let control!: ReadableStreamDefaultController<Uint8Array>;
  const body = new ReadableStream<Uint8Array>({ start: (c) => void (control = c) });
  const encoder = new TextEncoder();
  return {
    response: new Response(body, { status, headers: { "Content-Type": "text/event-stream" } }),
    send: (text: string) => control.enqueue(encoder.encode(text)),
    end: () => control.close(),
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("event-stream reading", () => {
  it("gives whole events however the text is split, skipping comments and empty events", () => {
    const text = ': open\n\nevent: a\ndata: {"x":1}\n\nevent: b\r\ndata: 1\r\ndata: 2\r\n\r\nid: 7\n\ndata: "plain"\n\n';
    const whole: SseEvent[] = [];
    createSseParser((e) => whole.push(e))(text);
    expect(whole).toEqual([
      { event: "a", data: '{"x":1}' },
      { event: "b", data: "1\n2" },
      { event: "message", data: '"plain"' },
    ]);
    // Every split point, a "\r\n" cut in two included, gives the same events.
    for (let cut = 1; cut < text.length; cut++) {
      const got: SseEvent[] = [];
      const push = createSseParser((e) => got.push(e));
      push(text.slice(0, cut));
      push(text.slice(cut));
      expect(got).toEqual(whole);
    }
  });
});

describe("listening in a browser", () => {
  it("opens one stream with the token for all handlers and hands each event to its own", async () => {
    const stream = streamResponse();
    const fetch = vi.fn(async () => stream.response);
    const listen = createEventListener({ shell: null, fetch, tokens: tokens("T1"), serviceOrigin: "https://svc.example/" });
    const progress: unknown[] = [];
    const other: unknown[] = [];
    const stopProgress = await listenImportProgress(listen, (p) => progress.push(p));
    await listen("other", (p) => other.push(p));
    expect(fetch).toHaveBeenCalledTimes(1);
    const [url, init] = fetch.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe("https://svc.example/api/events");
    expect(init.headers).toMatchObject({ Authorization: "Bearer T1" });

    stream.send('event: asana-import-progress\ndata: {"done":1,"total":2,"label":"Reading tasks of Ana"}\n\n');
    stream.send('event: asana-import-progress\ndata: {"done":"x"}\n\nevent: other\ndata: 5\n\n');
    await settle();
    expect(progress).toEqual([{ done: 1, total: 2, label: "Reading tasks of Ana" }]);
    expect(other).toEqual([5]);

    // The stream stays while a handler is left, and goes with the last.
    stopProgress();
    expect((init.signal as AbortSignal).aborted).toBe(false);
  });

  it("closes the stream with the last handler and opens nothing without a token", async () => {
    const stream = streamResponse();
    const fetch = vi.fn(async () => stream.response);
    const listen = createEventListener({ shell: null, fetch, tokens: tokens("T1"), serviceOrigin: "" });
    const stop = await listen("e", () => undefined);
    stop();
    const init = (fetch.mock.calls[0] as unknown as [string, RequestInit])[1];
    expect((init.signal as AbortSignal).aborted).toBe(true);

    const none = vi.fn(async () => streamResponse().response);
    const signedOut = createEventListener({ shell: null, fetch: none, tokens: tokens(null), serviceOrigin: "" });
    await signedOut("e", () => undefined);
    await settle();
    expect(none).not.toHaveBeenCalled();
  });

  it("opens the stream again after it broke, but not after the session was refused", async () => {
    const timers: (() => void)[] = [];
    const first = streamResponse();
    const second = streamResponse();
    const fetch = vi.fn().mockResolvedValueOnce(first.response).mockResolvedValueOnce(second.response);
    const listen = createEventListener({
      shell: null,
      fetch,
      tokens: tokens("T1"),
      serviceOrigin: "",
      setTimer: (run) => timers.push(run),
      clearTimer: () => undefined,
    });
    const got: unknown[] = [];
    await listen("e", (p) => got.push(p));
    first.end();
    await settle();
    expect(timers).toHaveLength(1);
    timers.shift()!();
    second.send("event: e\ndata: 2\n\n");
    await settle();
    expect(got).toEqual([2]);

    const refused = vi.fn(async () => new Response('{"error":"Not signed in"}', { status: 401 }));
    const retried: (() => void)[] = [];
    const listen401 = createEventListener({
      shell: null,
      fetch: refused,
      tokens: tokens("old"),
      serviceOrigin: "",
      setTimer: (run) => retried.push(run),
    });
    await listen401("e", () => undefined);
    await settle();
    expect(retried).toHaveLength(0);
  });
});

describe("listening in the desktop", () => {
  it("goes through the window channel and never fetches", async () => {
    const shell = fakeShellChannel();
    const fetch = vi.fn();
    const listen = createEventListener({ shell, fetch, tokens: tokens("T1"), serviceOrigin: "" });
    const got: unknown[] = [];
    const stop = await listenImportProgress(listen, (p) => got.push(p));
    shell.emit("asana-import-progress", { done: 0, total: 0, label: "Saving" });
    expect(got).toEqual([{ done: 0, total: 0, label: "Saving" }]);
    stop();
    await settle();
    expect(shell.listening("asana-import-progress")).toBe(0);
    expect(shell.names()).toEqual(["plugin:event|listen", "plugin:event|unlisten"]);
    expect(fetch).not.toHaveBeenCalled();
  });
});
