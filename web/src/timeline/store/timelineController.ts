// The screen's work that is not drawing: loading the snapshot and the team
// settings into the store. Each setting that fails to load keeps its default.

import { CommandApi } from "../../transport/commandApi";
import type { TimelineStore } from "./timelineStore";

export interface SettingsApi {
  getTeamHolidays: typeof CommandApi.getTeamHolidays;
  getPlanningEdge: typeof CommandApi.getPlanningEdge;
  getTimeZone: typeof CommandApi.getTimeZone;
  getWorkWeekends: typeof CommandApi.getWorkWeekends;
}

/** Reads the settings once; resolves when the zone is known (read or failed). */
export function loadTimelineSettings(store: TimelineStore, api: SettingsApi = CommandApi): Promise<void> {
  api.getTeamHolidays().then((holidays) => store.setSettings({ holidays }), () => {});
  api.getPlanningEdge().then((m) => store.setSettings({ planningEdgeMinutes: m }), () => {});
  api.getWorkWeekends().then((flag) => store.setSettings({ workWeekends: !!flag }), () => {});
  return api
    .getTimeZone()
    .then((z) => {
      if (z) store.setSettings({ zone: z });
    })
    .catch(() => {});
}
