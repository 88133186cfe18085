// What the account panel's settings do: the commands the timeline screen
// sends for the signed-in person, and how their answers are adopted. The
// panel itself runs no command; it calls these.

import { zonedNow } from "../clock/zonedClock";
import { DAY_MS } from "../timeline/layout/constants";
import type { WriteQueue } from "../timeline/edits/writeQueue";
import type { CommandApiType } from "../transport/commandApi";
import { failureText } from "../transport/invoke";
import type { SessionUser, TeamHolidays, TimelineSnapshot } from "../transport/records";

export type AccountApi = Pick<
  CommandApiType,
  | "updateAssignee"
  | "setAssigneeRole"
  | "setAssigneeTimeZone"
  | "setAssigneeDayStart"
  | "setTimeZone"
  | "setPlanningEdge"
  | "setTeamHolidays"
  | "authSession"
  | "authSetShowHours"
  | "authLogout"
>;

export interface AccountDeps {
  api: AccountApi;
  queue: WriteQueue;
  /** Runs a command answering a snapshot: adopts it, or shows the failure and reloads. */
  commit: (run: () => Promise<TimelineSnapshot>) => Promise<TimelineSnapshot>;
  /** Adopts a snapshot at once. */
  adopt: (snapshot: TimelineSnapshot) => void;
  /** The signed-in person as the snapshot has them now, or null. */
  viewer: () => { id: string; name: string; timeZone: string; generalAdmin: boolean } | null;
  appZone: () => string;
  /** Makes a zone the app time zone (the zoned clock takes and stores it). */
  setAppZone: (zone: string) => void;
  setPlanningEdge: (minutes: number) => void;
  setHolidays: (holidays: TeamHolidays) => void;
  /** The planning edge and holidays the page shows now, so that a refused change can be taken back. */
  planningEdge?: () => number;
  holidays?: () => TeamHolidays;
  onSessionChange: (session: SessionUser | null) => void;
  closeDetails: () => void;
  /** What must happen while the session still holds, before log-out ends it. */
  beforeLogout?: () => Promise<void>;
  reportError: (message: string) => void;
}

export type DayEdgeResult = { error: string } | { savedFrom: number };

export function accountActions(d: AccountDeps) {
  // What the service last took of each team setting (what the page showed
  // before its first change here), to put back when a change is refused.
  let takenEdge: number | undefined;
  let takenHolidays: TeamHolidays | undefined;
  // A session that cannot be read again leaves the panel showing the old
  // one; the error bar says so, as for any failed command.
  const refreshSession = () =>
    d.api.authSession().then(
      (s) => d.onSessionChange(s ?? null),
      (reason) => d.reportError(failureText(reason, "Could not read the account")),
    );

  /** Saves, adopts the answer and reads the session again; a failure comes back as its text. */
  const saveOwn = async (run: (id: string) => Promise<TimelineSnapshot>, fallback: string): Promise<string | null> => {
    const me = d.viewer();
    if (!me) return fallback;
    try {
      d.adopt(await run(me.id));
      void refreshSession();
      return null;
    } catch (reason) {
      return failureText(reason, fallback);
    }
  };

  return {
    rename: (name: string) => saveOwn((id) => d.api.updateAssignee(id, name, null), "Could not save the name"),

    setRole: (role: string) => saveOwn((id) => d.api.setAssigneeRole(id, role), "Could not save the position"),

    setPhoto: (dataUrl: string): Promise<void> =>
      d.queue.enqueue(async () => {
        const me = d.viewer();
        if (!me) return;
        try {
          d.adopt(await d.api.updateAssignee(me.id, me.name, dataUrl));
          void refreshSession();
        } catch {
          // A photo that did not save is dropped; the old one stays shown.
        }
      }),

    /**
     * The person's own zone first, then the team's zone, which only a general
     * admin may move (it re-expresses everyone's times); for anyone else the
     * app zone stays the team's. A failure shows in the error bar and skips
     * the rest.
     */
    changeZone: (zone: string): Promise<void> =>
      d.queue.enqueue(async () => {
        const me = d.viewer();
        if (!me) return;
        try {
          if (zone !== me.timeZone.trim()) {
            await d.commit(() => d.api.setAssigneeTimeZone(me.id, zone, me.id, me.generalAdmin));
          }
          if (zone !== d.appZone() && me.generalAdmin) {
            await d.commit(() => d.api.setTimeZone(zone));
            d.setAppZone(zone);
          }
        } catch {
          // Shown by the commit.
        }
      }),

    /** Tried from `fromDay`, and once more from the day after when that is refused. */
    changeDayEdge: (minutes: number, fromDay: number): Promise<DayEdgeResult> =>
      d.queue.enqueue(async () => {
        const me = d.viewer();
        if (!me) return { error: "Could not save the day edge" };
        let last: unknown = null;
        for (const day of [fromDay, fromDay + DAY_MS]) {
          try {
            d.adopt(await d.api.setAssigneeDayStart(me.id, day, minutes, me.id, me.generalAdmin));
            void refreshSession();
            return { savedFrom: day };
          } catch (reason) {
            last = reason;
          }
        }
        return { error: failureText(last, "Could not save the day edge") };
      }),

    /**
     * Shown at once; a refusal shows in the error bar and puts back the last
     * edge the service took, unless a later change has replaced it meanwhile.
     */
    changePlanningEdge: (minutes: number) => {
      takenEdge ??= d.planningEdge?.();
      d.setPlanningEdge(minutes);
      d.api.setPlanningEdge(minutes).then(
        () => void (takenEdge = minutes),
        (reason) => {
          if (takenEdge !== undefined && d.planningEdge?.() === minutes) d.setPlanningEdge(takenEdge);
          d.reportError(failureText(reason, "Could not save the planning edge"));
        },
      );
    },

    /** Shown at once; a refusal (shown by the commit) puts back the holidays last taken, as for the planning edge. */
    changeHolidays: (holidays: TeamHolidays): Promise<void> => {
      takenHolidays ??= d.holidays?.();
      d.setHolidays(holidays);
      return d.queue.enqueue(() => d.commit(() => d.api.setTeamHolidays(holidays, zonedNow(d.appZone()))).then(
        () => void (takenHolidays = holidays),
        () => {
          if (takenHolidays !== undefined && d.holidays?.() === holidays) d.setHolidays(takenHolidays);
        },
      ));
    },

    /** The account's hour or day view of the timeline. */
    setShowHours: (value: boolean): Promise<void> =>
      d.api.authSetShowHours(value).then(
        (s) => d.onSessionChange(s),
        (reason) => d.reportError(failureText(reason, "Could not change the view")),
      ),

    /** Ends the session on the page whatever the service answers. */
    logout: async (): Promise<void> => {
      d.closeDetails();
      await d.beforeLogout?.().catch(() => undefined);
      return d.api.authLogout().then(
        () => d.onSessionChange(null),
        () => d.onSessionChange(null),
      );
    },
  };
}

export type AccountActions = ReturnType<typeof accountActions>;
