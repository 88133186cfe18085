// Reads the team settings the timeline lays slots with (holidays, the
// planning edge, the weekend rule, the app zone) once at start. Each takes
// its place as it arrives; one that cannot be read keeps its default, and
// its failure shows in the error bar as any failed command's does: the
// timeline drawn with a default it was not meant to have must not pass
// for the team's own. When the timeline itself could not be read, the
// screen already says so, for the same cause; nothing more is shown.

import { CommandApi } from "../../transport/commandApi";
import { failureText } from "../../transport/invoke";
import type { TimelineSettings } from "../store/timelineStore";

export interface SettingsApi {
  getTeamHolidays: typeof CommandApi.getTeamHolidays;
  getPlanningEdge: typeof CommandApi.getPlanningEdge;
  getTimeZone: typeof CommandApi.getTimeZone;
  getWorkWeekends: typeof CommandApi.getWorkWeekends;
}

/** Where the settings go: the timeline's store. */
export interface SettingsTarget {
  setSettings(change: Partial<TimelineSettings>): void;
  /** Shows a failure in the error bar (and reads the timeline again). */
  reportError(message: string): void;
  /** The first load: still running, or how it ended. */
  getState(): { loading: boolean; error: string | null };
  subscribe(listener: () => void): () => void;
}

/** Whether the timeline's first load brought the timeline, once it has ended. */
function firstLoadSucceeded(target: SettingsTarget): Promise<boolean> {
  return new Promise((resolve) => {
    const settle = () => {
      const { loading, error } = target.getState();
      if (loading) return false;
      resolve(error == null);
      return true;
    };
    if (settle()) return;
    const stop = target.subscribe(() => {
      if (settle()) stop();
    });
  });
}

export const SETTINGS_FAILED = "Could not read the team settings";

/**
 * Reads the settings once; resolves when the zone is known (read or failed).
 * Of several failures only the first is shown: they mostly share one cause
 * (no connection), and each report reads the timeline again.
 */
export function loadTimelineSettings(target: SettingsTarget, api: SettingsApi = CommandApi): Promise<void> {
  let reported = false;
  const fail = (reason: unknown) => {
    if (reported) return;
    reported = true;
    const message = failureText(reason, SETTINGS_FAILED);
    void firstLoadSucceeded(target).then((loaded) => loaded && target.reportError(message));
  };
  const read = <T>(load: () => Promise<T>, take: (value: T) => void) => load().then(take, fail);

  void read(() => api.getTeamHolidays(), (holidays) => target.setSettings({ holidays }));
  void read(() => api.getPlanningEdge(), (minutes) => target.setSettings({ planningEdgeMinutes: minutes }));
  void read(() => api.getWorkWeekends(), (flag) => target.setSettings({ workWeekends: !!flag }));
  return read(() => api.getTimeZone(), (zone) => {
    if (zone) target.setSettings({ zone });
  });
}
