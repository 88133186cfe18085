// The store side of the screen: one store and edit runner per screen, the
// first load, the team settings, and the app zone following the viewer's own.
// Nothing here draws; the screen reads the store through selectors.

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { subscribeFormats } from "../../clock/formats";
import { CommandApi } from "../../transport/commandApi";
import type { SessionUser, TimelineSnapshot } from "../../transport/records";
import { EditRunner } from "../edits/editRunner";
import { ActionHub } from "../store/actionHub";
import { loadTimelineSettings } from "../settings/teamSettingsLoad";
import { TimelineStore } from "../store/timelineStore";
import { useTimeline } from "../store/useTimeline";
import { groupSlots } from "../view/rowIndex";
import { snapshotTaskMarks } from "../view/taskMarks";
import { storePorts } from "./editPorts";
import type { RowActions } from "./AssigneeRow";
import { shouldSendViewerZone } from "./viewerZone";

/** What the screen reads of a first snapshot, worked out before it draws it (see TimelineStore.start). */
const PREPARE_SNAPSHOT = [(s: TimelineSnapshot) => void groupSlots(s), (s: TimelineSnapshot) => void snapshotTaskMarks(s.slots)];

export function useTimelineSession(session: SessionUser | undefined) {
  const [store] = useState(() => new TimelineStore(() => CommandApi.getTimeline(), PREPARE_SNAPSHOT));
  const started = useRef(false);
  // Started once the screen is committed, before its frame is painted: the
  // request, the longest part of the load, runs while the frame is drawn.
  useLayoutEffect(() => {
    if (started.current) return;
    started.current = true;
    void store.start();
  }, [store]);

  // An edit that removes the slot whose details are open closes them.
  const closeDetailsRef = useRef<(slotId: string) => void>(() => {});
  const [runner] = useState(() => new EditRunner(storePorts(store, (id) => closeDetailsRef.current(id))));
  // What the rows and bars report through, one object for the session (see useRowActions).
  const [rowActionHub] = useState(() => new ActionHub<RowActions>());
  const data = useTimeline(store, (s) => s.data);

  // Settings read once at start; each failure keeps its default.
  const [zoneLoaded, setZoneLoaded] = useState(false);
  const changeZone = useCallback((zone: string) => store.setSettings({ zone }), [store]);
  useEffect(() => {
    void loadTimelineSettings(store).finally(() => setZoneLoaded(true));
  }, [store]);

  // The app zone follows the viewer's own zone; each zone is tried once.
  const triedZones = useRef(new Set<string>());
  useEffect(() => {
    if (!zoneLoaded || !data || !session) return;
    const own = data.assignees.find((a) => a.id === session.assigneeId)?.timeZone.trim() ?? "";
    if (!shouldSendViewerZone(own, store.getState().settings.zone, triedZones.current, { viewerId: session.assigneeId, people: data.assignees, departments: data.teams })) return;
    triedZones.current.add(own);
    store.commitTimeline(() => CommandApi.setTimeZone(own)).then(() => changeZone(own), () => {});
  }, [zoneLoaded, data, session, store, changeZone]);

  // Display formats or the zone changing redraws the labels.
  const [, setFormatsTick] = useState(0);
  useEffect(() => subscribeFormats(() => setFormatsTick((n) => n + 1)), []);

  return { store, runner, rowActionHub, data, zoneLoaded, closeDetailsRef };
}
