// The account panel's props as the timeline screen gives them: the
// signed-in person from the snapshot, the settings from the store and the
// local preferences, and the handlers that send the commands.

import { useEffect, useMemo, useState } from "react";
import { formats, setFormats, subscribeFormats } from "../clock/formats";
import { zonedNow } from "../clock/zonedClock";
import { offersTeamSettings, type RoleScope } from "../permissions/roleRules";
import { useThemePreference } from "../theme/theme";
import type { EditRunner } from "../timeline/edits/editRunner";
import type { TimelineStore } from "../timeline/store/timelineStore";
import { useTimeline } from "../timeline/store/useTimeline";
import { CommandApi } from "../transport/commandApi";
import type { SessionUser } from "../transport/records";
import { accountActions } from "./accountActions";
import type { AccountPanelProps } from "./AccountPanel";
import { dayEdgeOf } from "./dayEdge";

export interface AccountPanelSource {
  store: TimelineStore;
  runner: EditRunner;
  session: SessionUser;
  scope: RoleScope;
  onSessionChange: (session: SessionUser | null) => void;
  closeDetails: () => void;
  beforeLogout?: () => Promise<void>;
}

export function useAccountPanel({ store, runner, session, scope, onSessionChange, closeDetails, beforeLogout }: AccountPanelSource): AccountPanelProps {
  const data = useTimeline(store, (s) => s.data);
  const settings = useTimeline(store, (s) => s.settings);
  const calendar = useTimeline(store, (s) => s.calendar);
  const [theme, toggleTheme] = useThemePreference();
  const [timeFormat, setTimeFormat] = useState(formats().timeFormat);
  useEffect(() => subscribeFormats(() => setTimeFormat(formats().timeFormat)), []);

  const me = data?.assignees.find((a) => a.id === session.assigneeId) ?? null;

  const actions = useMemo(
    () =>
      accountActions({
        api: CommandApi,
        queue: runner.queue,
        commit: (run) => store.commitTimeline(run),
        adopt: (snapshot) => store.setData(snapshot),
        viewer: () => {
          const a = store.getState().data?.assignees.find((p) => p.id === session.assigneeId);
          return a ? { id: a.id, name: a.name, timeZone: a.timeZone, generalAdmin: a.generalAdmin } : null;
        },
        appZone: () => store.getState().settings.zone,
        setAppZone: (zone) => store.setSettings({ zone }),
        setPlanningEdge: (minutes) => store.setSettings({ planningEdgeMinutes: minutes }),
        setHolidays: (holidays) => store.setSettings({ holidays }),
        planningEdge: () => store.getState().settings.planningEdgeMinutes,
        holidays: () => store.getState().settings.holidays,
        onSessionChange,
        closeDetails,
        beforeLogout,
        reportError: (message) => store.reportError(message),
      }),
    [store, runner, session.assigneeId, onSessionChange, closeDetails, beforeLogout],
  );

  const edge = me ? dayEdgeOf(calendar, me.id, me.dayAnchors, zonedNow(calendar.zone)) : null;
  const teamSettings = offersTeamSettings(scope);

  return {
    user: session,
    name: me?.name,
    role: me?.role,
    onRename: me ? actions.rename : undefined,
    onRole: me ? actions.setRole : undefined,
    onPhoto: me ? (url) => void actions.setPhoto(url) : undefined,
    timeZone: { value: me?.timeZone.trim() || settings.zone, onChange: (zone) => void actions.changeZone(zone) },
    formats: { time: timeFormat, onChange: (time) => setFormats({ timeFormat: time }) },
    view: { hours: session.showHours, onChange: (hours) => void actions.setShowHours(hours) },
    myDayEdge: edge ? { value: edge.minutes, fromDay: edge.fromDay, onChange: (m) => actions.changeDayEdge(m, edge.fromDay) } : undefined,
    planningEdge: teamSettings ? { value: settings.planningEdgeMinutes, onChange: actions.changePlanningEdge } : undefined,
    theme: { value: theme, onChange: (next) => next !== theme && toggleTheme() },
    holidays: teamSettings
      ? {
          value: settings.holidays,
          people: (data?.assignees ?? []).map((a) => ({ id: a.id, name: a.name })),
          onChange: (next) => void actions.changeHolidays(next),
        }
      : undefined,
    onLogout: () => void actions.logout(),
  };
}
