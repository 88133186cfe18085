// The desktop shell's window channel.
//
// The shell (a WebKitGTK view) registers a script message handler named
// "tidemarrow". The page posts { id, name, args } to it; the shell answers each
// message exactly once by calling window.__tidemarrowReply(id, ok, payload):
// ok true resolves the call with payload (the command's JSON result), ok false
// rejects it with payload as the error text. Ids are unique per page load.
//
// Names beginning "plugin:" are the shell's own commands (the save dialog, the
// opener, the updater, restart, window destroy, events); the shell checks each
// against its permission list and refuses the rest with a text.
//
// Events: "plugin:event|listen" with { event } answers a listener id;
// "plugin:event|unlisten" with { event, eventId } drops it. While the page
// listens to an event, the shell delivers it by calling
// window.__tidemarrowEvent(event, payload), once per event whatever the number
// of listeners; the page hands it to each of its handlers. A page load forgets
// every listener on both sides.

export interface ShellChannel {
  invoke(name: string, args: object): Promise<unknown>;
  /**
   * Listens to a shell event. The handler is in place before the shell is
   * asked, so an event that comes with the answer is not lost. Resolves with
   * the function that stops listening; rejects (and listens to nothing) when
   * the shell refuses.
   */
  listen(event: string, handler: (payload: unknown) => void): Promise<() => Promise<void>>;
}

export const SHELL_COMMAND_PREFIX = "plugin:";

/** Whether a command name is one of the shell's own ("plugin:group|command"). */
export function isShellPluginCommand(name: string): boolean {
  return name.startsWith(SHELL_COMMAND_PREFIX);
}

interface WebkitHandler {
  postMessage(message: unknown): void;
}

type ReplyFn = (id: number, ok: boolean, payload: unknown) => void;
type EventFn = (event: string, payload: unknown) => void;

interface ShellWindow {
  webkit?: { messageHandlers?: { tidemarrow?: WebkitHandler } };
  __tidemarrowReply?: ReplyFn;
  __tidemarrowEvent?: EventFn;
}

function shellHandler(win: unknown): WebkitHandler | null {
  const handler = (win as ShellWindow | undefined)?.webkit?.messageHandlers?.tidemarrow;
  return handler && typeof handler.postMessage === "function" ? handler : null;
}

/** Whether the page runs inside the desktop shell. */
export function hasShellChannel(win: unknown = globalThis): boolean {
  return shellHandler(win) !== null;
}

/**
 * The channel when the page runs inside the desktop shell, else null. It owns
 * window.__tidemarrowReply and window.__tidemarrowEvent, so a page creates it
 * once.
 */
export function createShellChannel(win: unknown = globalThis): ShellChannel | null {
  const handler = shellHandler(win);
  if (!handler) return null;
  const w = win as ShellWindow;

  const pending = new Map<number, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();
  let nextId = 1;
  const handlers = new Map<string, Set<(payload: unknown) => void>>();

  w.__tidemarrowReply = (id, ok, payload) => {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (ok) call.resolve(payload ?? null);
    else call.reject(typeof payload === "string" ? payload : String(payload));
  };

  w.__tidemarrowEvent = (event, payload) => {
    // A copy: a handler may stop listening while the event is handed out.
    for (const handle of [...(handlers.get(event) ?? [])]) {
      try {
        handle(payload ?? null);
      } catch (e) {
        // One failing handler does not keep the event from the others.
        setTimeout(() => {
          throw e;
        });
      }
    }
  };

  function invoke(name: string, args: object): Promise<unknown> {
    const id = nextId++;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      try {
        handler!.postMessage({ id, name, args });
      } catch (e) {
        pending.delete(id);
        reject(e instanceof Error ? e.message : String(e));
      }
    });
  }

  function drop(event: string, handle: (payload: unknown) => void): void {
    const set = handlers.get(event);
    if (!set) return;
    set.delete(handle);
    if (set.size === 0) handlers.delete(event);
  }

  async function listen(event: string, handle: (payload: unknown) => void): Promise<() => Promise<void>> {
    // Each registration is its own entry, even for the same function twice.
    const entry = (payload: unknown) => handle(payload);
    let set = handlers.get(event);
    if (!set) handlers.set(event, (set = new Set()));
    set.add(entry);
    let eventId: unknown;
    try {
      eventId = await invoke("plugin:event|listen", { event });
    } catch (e) {
      drop(event, entry);
      throw e;
    }
    let stopped = false;
    return async () => {
      if (stopped) return;
      stopped = true;
      drop(event, entry);
      await invoke("plugin:event|unlisten", { event, eventId });
    };
  }

  return { invoke, listen };
}
