// A window channel for tests: records every call, answers by a table of
// handlers, and lets the test send shell events to the page's listeners.

import type { ShellChannel } from "./shellChannel";

export interface FakeShellChannel extends ShellChannel {
  calls: { name: string; args: object }[];
  names(): string[];
  /** Sends an event to every handler listening to it. */
  emit(event: string, payload?: unknown): void;
  listening(event: string): number;
}

type Answer = (args: object) => unknown;

export function fakeShellChannel(answers: Record<string, Answer> = {}): FakeShellChannel {
  const calls: { name: string; args: object }[] = [];
  const handlers = new Map<number, { event: string; handle: (payload: unknown) => void }>();
  let nextListener = 1;

  async function invoke(name: string, args: object): Promise<unknown> {
    calls.push({ name, args });
    const answer = answers[name];
    return answer ? answer(args) : null;
  }

  return {
    calls,
    names: () => calls.map((c) => c.name),
    invoke,
    async listen(event, handle) {
      await invoke("plugin:event|listen", { event });
      const id = nextListener++;
      handlers.set(id, { event, handle });
      return async () => {
        handlers.delete(id);
        await invoke("plugin:event|unlisten", { event, eventId: id });
      };
    },
    emit(event, payload = null) {
      for (const h of [...handlers.values()]) if (h.event === event) h.handle(payload);
    },
    listening: (event) => [...handlers.values()].filter((h) => h.event === event).length,
  };
}
