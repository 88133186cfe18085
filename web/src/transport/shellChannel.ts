// The desktop shell's window channel.
//
// The shell (a WebKitGTK view) registers a script message handler named
// "tidemarrow". The page posts { id, name, args } to it; the shell answers each
// message exactly once by calling window.__tidemarrowReply(id, ok, payload):
// ok true resolves the call with payload (the command's JSON result), ok false
// rejects it with payload as the error text. Ids are unique per page load.

export interface ShellChannel {
  invoke(name: string, args: object): Promise<unknown>;
}

interface WebkitHandler {
  postMessage(message: unknown): void;
}

type ReplyFn = (id: number, ok: boolean, payload: unknown) => void;

interface ShellWindow {
  webkit?: { messageHandlers?: { tidemarrow?: WebkitHandler } };
  __tidemarrowReply?: ReplyFn;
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
 * window.__tidemarrowReply, so a page creates it once.
 */
export function createShellChannel(win: unknown = globalThis): ShellChannel | null {
  const handler = shellHandler(win);
  if (!handler) return null;
  const w = win as ShellWindow;

  const pending = new Map<number, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();
  let nextId = 1;

  w.__tidemarrowReply = (id, ok, payload) => {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (ok) call.resolve(payload ?? null);
    else call.reject(typeof payload === "string" ? payload : String(payload));
  };

  return {
    invoke(name, args) {
      const id = nextId++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        try {
          handler.postMessage({ id, name, args });
        } catch (e) {
          pending.delete(id);
          reject(e instanceof Error ? e.message : String(e));
        }
      });
    },
  };
}
