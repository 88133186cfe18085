// Whether Asana auto-sync is set up (a workspace remembered and somebody
// linked to Asana): then closing the window stops it, and the close guard
// asks first. Auto-sync sets the flag while the timeline screen runs it and
// clears it when it stops; the guard reads it at each close request.

import { useSyncExternalStore } from "react";

let ready = false;
const listeners = new Set<() => void>();

export function autoSyncReady(): boolean {
  return ready;
}

export function setAutoSyncReady(value: boolean): void {
  if (ready === value) return;
  ready = value;
  for (const listener of [...listeners]) listener();
}

export function subscribeAutoSyncReady(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useAutoSyncReady(): boolean {
  return useSyncExternalStore(subscribeAutoSyncReady, autoSyncReady, () => false);
}
