// The Asana pane's state for the whole page: which Asana page it shows, for
// which slot, and how wide it is. It outlives the timeline screen, so a new
// screen that mounts while a page is set places the native view again.

import { useSyncExternalStore } from "react";
import { safeStorage } from "../lib/storage";
import { ASANA_APP_HOST } from "../richtext/linkPolicy";

export const PANE_WIDTH = { min: 400, max: 600, default: 540 } as const;
export const PANE_WIDTH_KEY = "tidemarrow.asanaPaneWidth";

export interface AsanaPaneState {
  /** The page shown; null means the pane is closed. */
  readonly url: string | null;
  /** Shown when the page belongs to no timeline slot. */
  readonly title: string;
  readonly slotId: string | null;
  readonly width: number;
}

export function clampPaneWidth(width: number): number {
  return Math.round(Math.min(PANE_WIDTH.max, Math.max(PANE_WIDTH.min, width)));
}

/** A stored width: a finite number above 0, clamped; anything else the default. */
export function readPaneWidth(stored: string | null): number {
  if (stored === null || stored.trim() === "") return PANE_WIDTH.default;
  const n = Number(stored);
  return Number.isFinite(n) && n > 0 ? clampPaneWidth(n) : PANE_WIDTH.default;
}

export interface WidthStorage {
  get(key: string): string | null;
  set(key: string, value: string): void;
}

type Listener = () => void;

export class AsanaPaneStore {
  private state: AsanaPaneState;
  private readonly listeners = new Set<Listener>();

  constructor(private readonly storage: WidthStorage = safeStorage) {
    let stored: string | null = null;
    try {
      stored = storage.get(PANE_WIDTH_KEY);
    } catch {
      stored = null;
    }
    this.state = { url: null, title: "", slotId: null, width: readPaneWidth(stored) };
  }

  get = (): AsanaPaneState => this.state;

  open = (url: string, title = "", slotId: string | null = null): void => {
    this.change({ url, title, slotId });
  };

  close = (): void => {
    this.change({ url: null, slotId: null });
  };

  setWidth = (width: number): void => {
    const w = clampPaneWidth(width);
    try {
      this.storage.set(PANE_WIDTH_KEY, String(w));
    } catch {
      // kept in memory only
    }
    this.change({ width: w });
  };

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  private change(fields: Partial<AsanaPaneState>): void {
    this.state = { ...this.state, ...fields };
    for (const l of [...this.listeners]) l();
  }
}

/** The page's one pane store. */
export const asanaPaneStore = new AsanaPaneStore();

export function useAsanaPane(store: AsanaPaneStore = asanaPaneStore): AsanaPaneState {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}

/** The pane's width while it is open, else 0: what other cards keep clear of. */
export function useAsanaPaneWidth(store: AsanaPaneStore = asanaPaneStore): number {
  const s = useAsanaPane(store);
  return s.url !== null ? s.width : 0;
}

/** The slot the open pane shows, else null; changes of width alone do not re-render. */
export function usePaneSlotId(store: AsanaPaneStore = asanaPaneStore): string | null {
  const slotId = () => {
    const s = store.get();
    return s.url !== null ? s.slotId : null;
  };
  return useSyncExternalStore(store.subscribe, slotId, slotId);
}

export function asanaTaskUrl(gid: string): string {
  return `https://${ASANA_APP_HOST}/0/0/${gid}/f`;
}

/**
 * The task id in an Asana link: the segment after the first "task", or the
 * third segment of a path that begins with "0"; only a run of six or more digits.
 */
export function asanaGidFromUrl(text: string): string | null {
  let path: string;
  try {
    path = new URL(text).pathname;
  } catch {
    return null;
  }
  const parts = path.split("/").filter((p) => p !== "");
  const task = parts.indexOf("task");
  const candidate = task >= 0 ? parts[task + 1] : parts[0] === "0" ? parts[2] : undefined;
  return candidate !== undefined && /^[0-9]{6,}$/.test(candidate) ? candidate : null;
}
