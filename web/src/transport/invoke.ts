// The one edge between the page and the back end. Every command passes here;
// failures reach callers as plain text, never as error objects.

import { createShellChannel, hasShellChannel, isShellPluginCommand, type ShellChannel } from "./shellChannel";
import { storageTokenStore, type TokenStore } from "./sessionToken";
import { ChangesDoNotFit, rebuildSnapshot, SnapshotHolder, type SnapshotChanges } from "./snapshotChanges";
import type { TimelineSnapshot } from "./records";
import { checkReply, type Shape } from "./replyCheck";
import { snapshotChanges as changesShape } from "./replyShapes";

/** Window-level commands that the desktop shell answers itself. */
export const SHELL_COMMANDS: ReadonlySet<string> = new Set([
  "asana_pane_open",
  "asana_pane_bounds",
  "asana_pane_visible",
  "asana_pane_close",
  "set_keep_awake",
]);

export const NO_CONNECTION = "No connection to the server";

/** The refusal of a shell command ("plugin:…") outside the desktop shell. */
export function needsDesktopText(name: string): string {
  return `${name} is only available in the desktop app`;
}

export type FetchLike = (url: string, init: RequestInit) => Promise<Response>;

export interface TransportDeps {
  fetch: FetchLike;
  tokens: TokenStore;
  reload: () => void;
  /** Origin of the command service; empty means the page's own origin. */
  serviceOrigin: string;
  shell: ShellChannel | null;
  /**
   * Where the last timeline snapshot the service named is kept. With it,
   * every call names that snapshot's version and a timeline answer may come
   * as what changed since (see snapshotChanges.ts); without it, every answer
   * comes whole.
   */
  snapshots?: SnapshotHolder;
}

/** The request header naming the snapshot version the page holds ("-": none). */
export const SNAPSHOT_SINCE_HEADER = "x-timeline-since";

/**
 * Sends one command. With `reply`, the answer is checked before anyone reads
 * it: a whole answer against `reply`, one that came as what changed since the
 * held snapshot against the form of such changes. A misfit fails the call
 * with a text naming the command and the field, as any refusal does.
 */
export type Invoke = <T = unknown>(name: string, args?: object, reply?: Shape<T>) => Promise<T>;

export function createInvoke(deps: TransportDeps): Invoke {
  const origin = deps.serviceOrigin.replace(/\/+$/, "");

  return async function invoke<T>(name: string, args?: object, reply?: Shape<T>): Promise<T> {
    const body = args ?? {};
    if (deps.shell && (SHELL_COMMANDS.has(name) || isShellPluginCommand(name))) {
      return (await deps.shell.invoke(name, body)) as T;
    }
    // The shell's own commands mean nothing to the command service.
    if (isShellPluginCommand(name)) throw needsDesktopText(name);

    const token = deps.tokens.read();
    const headers: Record<string, string> = { "Content-Type": "application/json" };
    if (token) headers.Authorization = `Bearer ${token}`;
    // The snapshot the changes of this call's answer would be counted from.
    const held = deps.snapshots?.held ?? null;
    if (deps.snapshots) headers[SNAPSHOT_SINCE_HEADER] = held?.version ?? "-";

    let response: Response;
    try {
      response = await deps.fetch(`${origin}/api/invoke/${name}`, {
        method: "POST",
        headers,
        credentials: "same-origin",
        cache: "no-store",
        body: JSON.stringify(body),
      });
    } catch {
      throw NO_CONNECTION;
    }

    let parsed: unknown = undefined;
    try {
      const text = await bodyText(response);
      // A big reply (a team's snapshot) is read in one task and parsed in the
      // next: together they would hold the page for both, and the frame
      // between them can be drawn.
      if (text.length >= BIG_REPLY_CHARS) await nextTask();
      parsed = text === "" ? undefined : JSON.parse(text);
    } catch {
      parsed = undefined;
    }
    const hasBody = parsed !== null && typeof parsed === "object" && !Array.isArray(parsed);
    const record = hasBody ? (parsed as Record<string, unknown>) : {};

    if (name === "auth_login" && response.ok) {
      deps.tokens.write(response.headers.get("x-session-token") || null);
    }
    if (name === "auth_logout") {
      deps.tokens.write(null);
      if (deps.snapshots) deps.snapshots.held = null;
    }
    // Only a token the service refused means the session ended; a call that
    // carried no token has nothing to drop, and reloading for it would loop.
    if (response.status === 401 && name !== "auth_session" && name !== "auth_login" && token) {
      deps.tokens.write(null);
      deps.reload();
    }
    if (!response.ok || !hasBody || "error" in record) {
      const error = record.error;
      throw error !== undefined && error !== null
        ? typeof error === "string"
          ? error
          : JSON.stringify(error)
        : `Server error (${response.status})`;
    }
    if (deps.snapshots && typeof record.version === "string") {
      const snapshots = deps.snapshots;
      let snapshot: TimelineSnapshot;
      if (typeof record.since === "string") {
        try {
          if (!held || held.version !== record.since) throw new ChangesDoNotFit("not the held snapshot");
          const changes = reply ? checkReply(name, changesShape, record.ok) : (record.ok as SnapshotChanges);
          snapshot = rebuildSnapshot(held.snapshot, changes);
        } catch (reason) {
          if (!(reason instanceof ChangesDoNotFit)) throw reason;
          // Never expected: the service counts from the version sent. The
          // timeline is read whole instead, which holds this call's change.
          snapshots.held = null;
          return invoke<T>("get_timeline", {}, reply);
        }
      } else {
        snapshot = (reply ? checkReply(name, reply, record.ok) : record.ok) as TimelineSnapshot;
      }
      snapshots.held = { version: record.version, snapshot };
      return snapshot as T;
    }
    return reply ? checkReply(name, reply, record.ok) : (record.ok as T);
  };
}

const utf8 = new TextDecoder("utf-8");

/** A reply this long is parsed in a task of its own (see invoke). */
export const BIG_REPLY_CHARS = 1 << 20;

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * The reply's body as text. Read as bytes and decoded in one go: the browser
 * reads a body asked for as text piece by piece on the page's thread, which
 * for a big team's snapshot (megabytes) costs several times the decoding.
 */
async function bodyText(response: Response): Promise<string> {
  if (typeof response.arrayBuffer !== "function") return response.text();
  return utf8.decode(await response.arrayBuffer());
}

interface ServiceWindow {
  __tidemarrowServiceUrl?: string;
}

/**
 * The service address: the desktop shell may set window.__tidemarrowServiceUrl
 * before the page's scripts run (its embedded service listens on a free port);
 * otherwise the build setting VITE_TIDEMARROW_SERVICE_URL; otherwise same origin.
 */
export function serviceOrigin(): string {
  const fromShell = (globalThis as ServiceWindow).__tidemarrowServiceUrl;
  if (typeof fromShell === "string" && fromShell.trim() !== "") return fromShell.trim();
  const fromBuild = import.meta.env?.VITE_TIDEMARROW_SERVICE_URL;
  return typeof fromBuild === "string" ? fromBuild.trim() : "";
}

let defaultInvoke: Invoke | null = null;
let defaultShell: ShellChannel | null | undefined = undefined;

/** The page's window channel when it runs inside the desktop shell, else null. */
export function pageShellChannel(): ShellChannel | null {
  if (defaultShell === undefined) {
    defaultShell = createShellChannel(typeof window === "undefined" ? undefined : window);
  }
  return defaultShell;
}

function browserInvoke(): Invoke {
  if (!defaultInvoke) {
    defaultInvoke = createInvoke({
      fetch: (url, init) => fetch(url, init),
      tokens: storageTokenStore(() => (typeof localStorage === "undefined" ? undefined : localStorage)),
      reload: () => window.location.reload(),
      serviceOrigin: serviceOrigin(),
      shell: pageShellChannel(),
      snapshots: new SnapshotHolder(),
    });
  }
  return defaultInvoke;
}

/** Sends one command to whichever transport answers it. */
export function invokeCommand<T = unknown>(name: string, args?: object, reply?: Shape<T>): Promise<T> {
  return browserInvoke()<T>(name, args, reply);
}

/** Whether the page runs inside the desktop shell. */
export function insideShell(): boolean {
  return typeof window !== "undefined" && hasShellChannel(window);
}

/** The message of a failed call: a text as it is, an error's message, else the fallback. */
export function failureText(reason: unknown, fallback: string): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return fallback;
}
