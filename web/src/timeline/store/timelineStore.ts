// The page's copy of the timeline: the last snapshot the back end returned.
// It lives outside components; they read it through useTimeline(selector).

import type { TimelineSnapshot } from "../../transport/records";
import { zonedNow } from "../../clock/zonedClock";
import { NO_HOLIDAYS } from "../axis/holidays";
import { rememberedZone, rememberZone } from "./rememberedZone";
import { makeCalendar, sameCalendar, type Calendar, type CalendarSettings } from "../layout/calendarValue";

/** The team settings the screen reads once at start; each keeps its default until read. */
export interface TimelineSettings extends CalendarSettings {
  /** Minutes after midnight past which a person may not plan today (admins may). */
  planningEdgeMinutes: number;
}

export interface TimelineState {
  data: TimelineSnapshot | null;
  loading: boolean;
  error: string | null;
  actionError: string | null;
  settings: TimelineSettings;
  /** The calendar of the snapshot and the settings: what the layout functions lay slots with. */
  calendar: Calendar;
}

const DEFAULT_SETTINGS = (): TimelineSettings => ({
  workWeekends: false,
  holidays: NO_HOLIDAYS,
  zone: rememberedZone(),
  planningEdgeMinutes: 840,
});

type Listener = () => void;

/** The performance mark set each time the store takes a back end's answer. */
export const ADOPTED_MARK = "timeline-adopted";

function messageOf(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  if (typeof reason === "string" && reason.trim() !== "") return reason;
  return "Request failed";
}

export class TimelineStore {
  private state: TimelineState = (() => {
    const settings = DEFAULT_SETTINGS();
    return { data: null, loading: true, error: null, actionError: null, settings, calendar: makeCalendar([], settings) };
  })();
  private listeners = new Set<Listener>();

  /**
   * `prepare`: work on a first snapshot that the screen will want (grouping
   * its slots, counting its tasks), each step run in a task of its own before
   * the snapshot is adopted.
   */
  constructor(
    private readonly load: () => Promise<TimelineSnapshot>,
    private readonly prepare: readonly ((snapshot: TimelineSnapshot) => void)[] = [],
  ) {}

  /**
   * The first load; the screen calls it once when it creates the store. The
   * snapshot is prepared and adopted in tasks of their own after the one that
   * read it: with a big team, reading, laying out and drawing it in one go
   * would hold the page for all of them.
   */
  start(): Promise<void> {
    const nextTask = <T>(value: T) => new Promise<T>((resolve) => setTimeout(() => resolve(value), 0));
    return this.load()
      .then(async (snapshot) => {
        for (const step of this.prepare) step(await nextTask(snapshot));
        return nextTask(snapshot);
      })
      .then((snapshot) => this.adopt(snapshot))
      .then(
        () => this.patch({ loading: false }),
        (reason) => this.patch({ loading: false, error: reason instanceof Error ? reason.message : "Load failed" }),
      );
  }

  getState = (): TimelineState => this.state;

  /** The current instant in the calendar's zone: the "now" every rule and command of the screen reads. */
  now = (): number => zonedNow(this.state.calendar.zone);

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

  /** Changes team settings; the calendar follows at once. */
  setSettings(change: Partial<TimelineSettings>): void {
    const settings = { ...this.state.settings, ...change };
    this.patch({ settings, calendar: this.calendarOf(this.state.data, settings) });
  }

  clearActionError = (): void => {
    this.patch({ actionError: null });
  };

  private adopt(snapshot: TimelineSnapshot): void {
    this.setSnapshot(snapshot, { error: null });
    // For the page benchmark: when the last answer was taken (one mark kept).
    globalThis.performance?.clearMarks?.(ADOPTED_MARK);
    globalThis.performance?.mark?.(ADOPTED_MARK);
  }

  private setSnapshot(data: TimelineSnapshot | null, extra: Partial<TimelineState> = {}): void {
    // The client scheduler follows every snapshot the page shows.
    const calendar = data ? this.calendarOf(data, this.state.settings) : this.state.calendar;
    this.patch({ data, calendar, ...extra });
  }

  private calendarOf(data: TimelineSnapshot | null, settings: TimelineSettings): Calendar {
    const { workWeekends, holidays, zone } = settings;
    const previous = this.state?.calendar;
    const next =
      data || !previous
        ? makeCalendar(data?.assignees ?? [], { workWeekends, holidays, zone }, data?.holes ?? [])
        : { ...previous, workWeekends, holidays, zone };
    const calendar = previous && sameCalendar(previous, next) ? previous : next;
    // The next visit starts in the zone this one ended with.
    rememberZone(calendar.zone);
    return calendar;
  }

  private patch(change: Partial<TimelineState>): void {
    this.state = { ...this.state, ...change };
    this.listeners.forEach((l) => l());
  }
}
