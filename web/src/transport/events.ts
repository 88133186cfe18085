// The page's one way to hear the back end's events ("asana-import-progress",
// …), whichever transport it has: inside the desktop shell the window
// channel delivers them; in a browser one stream of server-sent events
// (GET /api/events, with the session's bearer token) carries every event
// of this page's session. The stream is opened for the first handler and
// closed with the last; it is read with fetch, since an EventSource cannot
// send the token.

import { pageShellChannel, serviceOrigin, type FetchLike } from "./invoke";
import type { ShellChannel } from "./shellChannel";
import { storageTokenStore, type TokenStore } from "./sessionToken";

export type EventHandler = (payload: unknown) => void;
/** Starts listening; resolves with the function that stops it. */
export type ListenEvent = (event: string, handler: EventHandler) => Promise<() => void>;

export interface EventDeps {
  shell: ShellChannel | null;
  fetch: FetchLike;
  tokens: TokenStore;
  /** Origin of the command service; empty means the page's own origin. */
  serviceOrigin: string;
  /** How long a broken stream waits before it is opened again. */
  retryMs?: number;
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (timer: unknown) => void;
}

export interface SseEvent {
  event: string;
  data: string;
}

/**
 * A reader of the event-stream format: text goes in in pieces as it arrives
 * (split anywhere, a line break included), whole events come out. Comment
 * lines and fields other than "event" and "data" are skipped; an event
 * without data is not dispatched.
 */
export function createSseParser(onEvent: (e: SseEvent) => void): (chunk: string) => void {
  let pending = "";
  let event = "";
  let data: string[] = [];
  function line(text: string) {
    if (text === "") {
      if (data.length > 0) onEvent({ event: event || "message", data: data.join("\n") });
      event = "";
      data = [];
      return;
    }
    if (text.startsWith(":")) return;
    const colon = text.indexOf(":");
    const field = colon < 0 ? text : text.slice(0, colon);
    let value = colon < 0 ? "" : text.slice(colon + 1);
    if (value.startsWith(" ")) value = value.slice(1);
    if (field === "event") event = value;
    else if (field === "data") data.push(value);
  }
  return (chunk: string) => {
    pending += chunk;
    for (;;) {
      const match = /\r\n|\r|\n/.exec(pending);
      // A lone "\r" at the end may be the first half of "\r\n".
      if (!match || (match[0] === "\r" && match.index === pending.length - 1)) return;
      line(pending.slice(0, match.index));
      pending = pending.slice(match.index + match[0].length);
    }
  };
}

function dispatch(handlers: Map<string, Set<EventHandler>>, e: SseEvent) {
  let payload: unknown;
  try {
    payload = JSON.parse(e.data);
  } catch {
    return;
  }
  for (const handle of [...(handlers.get(e.event) ?? [])]) {
    try {
      handle(payload);
    } catch (err) {
      // One failing handler does not keep the event from the others.
      setTimeout(() => {
        throw err;
      });
    }
  }
}

export function createEventListener(deps: EventDeps): ListenEvent {
  if (deps.shell) {
    const shell = deps.shell;
    return async (event, handler) => {
      const stop = await shell.listen(event, handler);
      return () => void stop().catch(() => undefined);
    };
  }

  const origin = deps.serviceOrigin.replace(/\/+$/, "");
  const retryMs = deps.retryMs ?? 5000;
  const setTimer = deps.setTimer ?? ((run, ms) => setTimeout(run, ms));
  const clearTimer = deps.clearTimer ?? ((t) => clearTimeout(t as ReturnType<typeof setTimeout>));
  const handlers = new Map<string, Set<EventHandler>>();
  let abort: AbortController | null = null;
  let retry: unknown = null;

  const listening = () => handlers.size > 0;

  function scheduleRetry() {
    if (!listening() || retry !== null) return;
    retry = setTimer(() => {
      retry = null;
      open();
    }, retryMs);
  }

  async function read(controller: AbortController) {
    const token = deps.tokens.read();
    // Without a session there is nothing to hear; a later listen tries again.
    if (!token) return;
    let response: Response;
    try {
      response = await deps.fetch(`${origin}/api/events`, {
        method: "GET",
        headers: { Authorization: `Bearer ${token}`, Accept: "text/event-stream" },
        credentials: "same-origin",
        cache: "no-store",
        signal: controller.signal,
      });
    } catch {
      if (!controller.signal.aborted) scheduleRetry();
      return;
    }
    // A refused session ends the stream until the page listens again.
    if (response.status === 401) return;
    if (!response.ok || !response.body) {
      scheduleRetry();
      return;
    }
    const parse = createSseParser((e) => dispatch(handlers, e));
    const reader = response.body.getReader();
    const decoder = new TextDecoder();
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        parse(decoder.decode(value, { stream: true }));
      }
    } catch {
      // Aborted or broken: handled below.
    }
    if (!controller.signal.aborted) scheduleRetry();
  }

  function open() {
    if (abort || !listening()) return;
    const controller = new AbortController();
    abort = controller;
    void read(controller).finally(() => {
      if (abort === controller) abort = null;
    });
  }

  function close() {
    if (retry !== null) clearTimer(retry);
    retry = null;
    abort?.abort();
    abort = null;
  }

  return async (event, handler) => {
    const entry: EventHandler = (payload) => handler(payload);
    let set = handlers.get(event);
    if (!set) handlers.set(event, (set = new Set()));
    set.add(entry);
    open();
    let stopped = false;
    return () => {
      if (stopped) return;
      stopped = true;
      const current = handlers.get(event);
      current?.delete(entry);
      if (current && current.size === 0) handlers.delete(event);
      if (!listening()) close();
    };
  };
}

/** The payload of "asana-import-progress": steps done of the phase's total. */
export interface ImportProgress {
  done: number;
  total: number;
  label: string;
}

export const IMPORT_PROGRESS_EVENT = "asana-import-progress";

/** The progress record of a payload, or null for anything else. */
export function readImportProgress(payload: unknown): ImportProgress | null {
  if (payload === null || typeof payload !== "object") return null;
  const p = payload as Record<string, unknown>;
  if (typeof p.done !== "number" || typeof p.total !== "number" || typeof p.label !== "string") return null;
  return { done: p.done, total: p.total, label: p.label };
}

/** Listens to an import's progress; payloads that are not progress are skipped. */
export function listenImportProgress(listen: ListenEvent, handler: (p: ImportProgress) => void): Promise<() => void> {
  return listen(IMPORT_PROGRESS_EVENT, (payload) => {
    const progress = readImportProgress(payload);
    if (progress) handler(progress);
  });
}

let pageListener: ListenEvent | null = null;

/** The page's own listener over whichever transport it has. */
export function pageListenEvent(event: string, handler: EventHandler): Promise<() => void> {
  if (!pageListener) {
    pageListener = createEventListener({
      shell: pageShellChannel(),
      fetch: (url, init) => fetch(url, init),
      tokens: storageTokenStore(() => (typeof localStorage === "undefined" ? undefined : localStorage)),
      serviceOrigin: serviceOrigin(),
    });
  }
  return pageListener(event, handler);
}
