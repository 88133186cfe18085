// The page's copy of the timeline: the last snapshot the back end returned.
// It lives outside components; they read it through useTimeline(selector).

import type { TimelineSnapshot } from "../../transport/records";
import { loadPeopleCalendars } from "../layout/calendar";
import { setOpenHoles } from "../layout/holes";

export interface TimelineState {
  data: TimelineSnapshot | null;
  loading: boolean;
  error: string | null;
  actionError: string | null;
}

type Listener = () => void;

function messageOf(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  if (typeof reason === "string" && reason.trim() !== "") return reason;
  return "Request failed";
}

export class TimelineStore {
  private state: TimelineState = { data: null, loading: true, error: null, actionError: null };
  private listeners = new Set<Listener>();

  constructor(private readonly load: () => Promise<TimelineSnapshot>) {}

  /** The first load; the screen calls it once when it creates the store. */
  start(): Promise<void> {
    return this.refresh().then(
      () => this.patch({ loading: false }),
      (reason) => this.patch({ loading: false, error: reason instanceof Error ? reason.message : "Load failed" }),
    );
  }

  getState = (): TimelineState => this.state;

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  async refresh(): Promise<TimelineSnapshot> {
    const snapshot = await this.load();
    this.adopt(snapshot);
    return snapshot;
  }

  /** Runs a command that answers with a snapshot; on failure shows the back end's state again. */
  async commitTimeline(run: () => Promise<TimelineSnapshot>): Promise<TimelineSnapshot> {
    this.patch({ actionError: null });
    try {
      const snapshot = await run();
      this.adopt(snapshot);
      return snapshot;
    } catch (reason) {
      const message = messageOf(reason);
      this.patch({ actionError: message });
      try {
        this.setSnapshot(await this.load());
      } catch {
        // The optimistic preview stays; the message tells the user.
      }
      throw reason instanceof Error ? reason : new Error(message);
    }
  }

  /** Shows a text in the action error bar and loads the back end's state again. */
  reportError(message: string): void {
    this.patch({ actionError: message });
    this.load().then(
      (snapshot) => this.setSnapshot(snapshot),
      () => {},
    );
  }

  setData(next: TimelineSnapshot | null | ((current: TimelineSnapshot | null) => TimelineSnapshot | null | undefined | void)): void {
    const value = typeof next === "function" ? next(this.state.data) : next;
    this.setSnapshot(value ?? null);
  }

  clearActionError = (): void => {
    this.patch({ actionError: null });
  };

  private adopt(snapshot: TimelineSnapshot): void {
    this.setSnapshot(snapshot, { error: null });
  }

  private setSnapshot(data: TimelineSnapshot | null, extra: Partial<TimelineState> = {}): void {
    if (data) {
      // The client scheduler follows every snapshot the page shows.
      loadPeopleCalendars(data.assignees ?? []);
      setOpenHoles(data.holes ?? []);
    }
    this.patch({ data, ...extra });
  }

  private patch(change: Partial<TimelineState>): void {
    this.state = { ...this.state, ...change };
    this.listeners.forEach((l) => l());
  }
}
