// The main screen's layout: the action error bar, the header, the track and
// the Asana pane, and what opens over them. The state and the work that is
// not drawing live in the screen's controller (see TimelineController); this
// component creates it, ties it to the people column, the feed and the Asana
// sync, and places the parts.

import { useCallback, useMemo, useRef } from "react";
import type { SessionUser } from "../../transport/records";
import { useLinkPolicy } from "../../richtext/linkPolicy";
import { ScreenAsanaPane, useAsanaLinks } from "../../asana/ScreenAsanaPane";
import { linkedPeople, useAsanaAutoSync } from "../../asana/useAsanaAutoSync";
import { PeopleDialogsHost, usePeopleDialogRequests } from "../../people/PeopleDialogsHost";
import { useUpdatesFeed } from "../bell/useUpdatesFeed";
import { useLocateTask } from "../bell/useLocateTask";
import { viewerScope, type ScreenFixture, type TimelineController } from "../store/timelineController";
import { useController } from "../store/useController";
import { spanInSight } from "../view/viewMath";
import { AppZoneContext } from "./appZoneContext";
import { ScreenHeader } from "./ScreenHeader";
import { ActionErrorBar, LoadFailed } from "./ScreenNotices";
import { ScreenOverlays } from "./ScreenOverlays";
import { useSidebarWidth } from "./SidebarResizer";
import { TimelineTrack } from "./TimelineTrack";
import { useFreshTimeline } from "./useFreshTimeline";
import { usePeopleColumn, type DepartmentDialogs } from "./usePeopleColumn";
import { useTimelineIndex } from "./useTimelineIndex";
import { useTimelineKeys } from "./useTimelineKeys";
import { useTimelineSession } from "./useTimelineSession";

export type { ScreenFixture } from "../store/timelineController";

const LABEL_WIDTH = 312;

export interface TimelineScreenProps {
  session?: SessionUser;
  onSessionChange?: (session: SessionUser | null) => void;
  /** The department dialogs, offered in the department headers' menus where allowed; the screen's own when not given. */
  departmentDialogs?: DepartmentDialogs;
  fixture?: ScreenFixture;
}

export function TimelineScreen({ session, onSessionChange, departmentDialogs, fixture }: TimelineScreenProps) {
  const c = useTimelineSession(session, fixture);
  const { store, runner } = c;
  const data = useController(c, (s) => (fixture ? fixture.data : s.timeline.data));
  const loading = useController(c, (s) => s.timeline.loading);
  const error = useController(c, (s) => s.timeline.error);
  const appZone = useController(c, (s) => s.timeline.settings.zone);
  // Display formats changing draws the labels again.
  useController(c, (s) => s.screen.formats);
  const scope = useMemo(() => viewerScope(session, data), [session, data]);

  const peopleDialogs = usePeopleDialogRequests();
  const { dialogs: openers } = peopleDialogs;
  const dialogs: DepartmentDialogs = useMemo(
    () => ({
      ...(departmentDialogs ?? {
        newDepartment: openers.openNewDepartment,
        newTeam: openers.openNewTeam,
        departmentAdmin: openers.openDepartmentAdmin,
        deleteDepartment: openers.openDeleteDepartment,
      }),
      addEmployees: fixture ? undefined : c.openAddEmployees,
    }),
    [departmentDialogs, openers, fixture, c],
  );
  const column = usePeopleColumn(c, data, scope, dialogs);
  const index = useTimelineIndex(data, column.lines);
  const indexRef = useRef(index);
  indexRef.current = index;
  const [labelWidth, setLabelWidth] = useSidebarWidth(LABEL_WIDTH);

  const linked = useMemo(() => linkedPeople(data?.assignees ?? []), [data]);
  // On once a signed-in timeline is shown: a first run before the snapshot
  // arrives would find nobody linked and wait five minutes.
  const autoSync = useAsanaAutoSync({ on: session != null && !fixture && data != null, reload: c.reloadTimeline, linked, now: store.now });
  // What was changed in Asana's own page comes back with a sync when the pane closes.
  const syncAfterPane = useCallback(() => void autoSync.syncNow(), [autoSync.syncNow]);
  useFreshTimeline(c, !fixture);
  useTimelineKeys({ closeDetails: c.clearSelection, undo: c.undo, redo: c.redo, holdSpace: c.holdSpace }, session != null);
  useLinkPolicy();
  const linkSlots = useCallback(() => c.shownData()?.slots ?? [], [c]);
  useAsanaLinks(!fixture, linkSlots, c.clearSelection);

  const feed = useUpdatesFeed(fixture ? null : (session?.assigneeId ?? null), data?.updatedAt ?? null);
  const { locate, follow } = useLocateTask({
    slots: linkSlots,
    index: () => indexRef.current,
    canvas: c.elements.canvas,
    centreOn: c.centreOn,
    glow: c.glow,
    barView: c.barView,
    markRead: feed.markRead,
    reveal: column.reveal,
    scrollWhenDrawn: c.scrollWhenDrawn,
    inSight: (start, end) => inSight(c, start, end),
  });

  // While the first snapshot loads, the screen's frame (header, ruler, grid)
  // is drawn already; the rows follow. The viewport is marked as the timeline
  // only once the rows are there.
  const waiting = loading && !data;
  if (!waiting && (!data || !index)) return <LoadFailed error={error} />;

  return (
    <AppZoneContext.Provider value={appZone}>
      <PeopleDialogsHost requests={peopleDialogs} store={store} runner={runner} session={session} scope={scope} onSessionChange={onSessionChange}>
        <div className="flex min-h-0 flex-1 flex-col font-manrope">
          <ActionErrorBar controller={c} />
          <ScreenHeader
            controller={c}
            session={session}
            onSessionChange={onSessionChange}
            scope={scope}
            feed={feed}
            onLocate={locate}
            reveal={column.reveal}
            beforeLogout={autoSync.release}
          />
          <div className="flex min-h-0 flex-1">
            <TimelineTrack
              controller={c}
              session={session}
              index={index}
              indexRef={indexRef}
              column={column}
              waiting={waiting}
              labelWidth={labelWidth}
              setLabelWidth={setLabelWidth}
            />
            {!fixture && <ScreenAsanaPane data={data} runner={runner} store={store} scope={scope} onClosed={syncAfterPane} />}
          </div>
          <ScreenOverlays controller={c} session={session} data={data} scope={scope} index={index} onStarted={follow} />
        </div>
      </PeopleDialogsHost>
    </AppZoneContext.Provider>
  );
}

function inSight(c: TimelineController, startMs: number, endMs: number): boolean {
  const { view, trackWidth } = c.getState().screen;
  return view != null && spanInSight(view, trackWidth, startMs, endMs);
}
