// The main screen: the shared timeline, its view (zoom, pan, "Back in Today",
// search), the ruler, the now marker and one block of rows per person. The
// state lives in the store (snapshot, settings, calendar) and in one hook per
// gesture; this component wires them and draws.

import { useCallback, useMemo, useRef, useState } from "react";
import type { SessionUser, Slot, TimelineSnapshot } from "../../transport/records";
import { DAY_MS } from "../layout/constants";
import { useTimeline } from "../store/useTimeline";
import { sightSpan, spanInSight, type View } from "../view/viewMath";
import { usePersonShading } from "./AssigneeRow";
import { TrackGeometry, TrackGeometryContext } from "./trackGeometry";
import { AppZoneContext } from "./appZoneContext";
import { isAdminOverSlot, type RoleScope } from "../../permissions/roleRules";
import { closeHole, startFrom } from "../edits/editActions";
import { WorkingOnItPrompt } from "../prompt/WorkingOnItPrompt";
import { slotInView } from "../prompt/slotInView";
import { insideShell } from "../../transport/invoke";
import { UndoRedoButtons } from "./UndoRedoButtons";
import { useHoleTimers } from "./useHoleTimers";
import { useFreshTimeline } from "./useFreshTimeline";
import { useSlotGestures } from "./useSlotGestures";
import { SelectedSlotDetails } from "./SelectedSlotDetails";
import { useCreationGlow } from "./useCreationGlow";
import { useLinkPolicy } from "../../richtext/linkPolicy";
import { openSlotInPane, opensInPane, ScreenAsanaPane, useAsanaLinks } from "../../asana/ScreenAsanaPane";
import { usePaneSlotId } from "../../asana/asanaPaneStore";
import { GridCanvas } from "./GridCanvas";
import { HeaderBar } from "./HeaderBar";
import { UpdatesBell } from "../bell/UpdatesBell";
import { useUpdatesFeed } from "../bell/useUpdatesFeed";
import { useLocateTask } from "../bell/useLocateTask";
import { ScreenAccount } from "../../account/ScreenAccount";
import { PeopleDialogsHost, usePeopleDialogRequests } from "../../people/PeopleDialogsHost";
import { NowMarker } from "./NowMarker";
import { BarViewContext } from "./SlotBarContext";
import { TimeAxis } from "./TimeAxis";
import { TimelineRows } from "./TimelineRows";
import { useBarView } from "./useBarView";
import { useCanvasSize } from "./useCanvasSize";
import { useHoverHold } from "./useHoverHold";
import { useStopFadeEvents } from "./useStopFadeEvents";
import { BarViewStore } from "../store/barViewStore";
import { useHoveredDay, usePanGesture } from "./usePanGesture";
import { useRowActions } from "./useRowActions";
import { useOfflineMenu } from "./useOfflineMenu";
import { useTimelineIndex } from "./useTimelineIndex";
import { usePeopleColumn, type DepartmentDialogs } from "./usePeopleColumn";
import { SidebarResizer, useSidebarWidth } from "./SidebarResizer";
import { DepartmentHeader } from "../../people/DepartmentHeader";
import type { DepartmentBlock } from "../view/rowIndex";
import { useTimelineKeys } from "./useTimelineKeys";
import { AddEmployeesDialog } from "../../asana/AddEmployeesDialog";
import { linkedPeople, useAsanaAutoSync } from "../../asana/useAsanaAutoSync";
import { CommandApi } from "../../transport/commandApi";
import { useTimelineSession } from "./useTimelineSession";
import { useTrackAxis } from "./useTrackAxis";
import { useGestureQuestions } from "./useGestureQuestions";
import { useNowClock } from "./useNowClock";
import { useScrollToPerson, useSearchJump } from "./useSearchJump";
import { useViewState, useWheelGesture, useZoomActivity } from "./useViewState";

const LABEL_WIDTH = 312;
const HEADER_ROW = 24;

/** A static design screen: fixed data, view, track width and now. */
export interface ScreenFixture {
  data: TimelineSnapshot;
  pxPerDay: number;
  originMs: number;
  /** The moment the now marker shows. */
  previewNowMs: number;
  trackWidthPx: number;
}

export interface TimelineScreenProps {
  session?: SessionUser;
  onSessionChange?: (session: SessionUser | null) => void;
  /** The department dialogs, offered in the department headers' menus where allowed; the screen's own when not given. */
  departmentDialogs?: DepartmentDialogs;
  fixture?: ScreenFixture;
}

export function TimelineScreen({ session, onSessionChange, departmentDialogs, fixture }: TimelineScreenProps) {
  const { store, runner, rowActionHub, data: loadedData, zoneLoaded, closeDetailsRef } = useTimelineSession(session);
  // A design screen shows its own data whatever the reads bring.
  const storeData = fixture ? fixture.data : loadedData;
  const shownData = useCallback(() => (fixture ? fixture.data : store.getState().data), [fixture, store]);
  const loading = useTimeline(store, (s) => s.loading);
  const error = useTimeline(store, (s) => s.error);
  const actionError = useTimeline(store, (s) => s.actionError);
  const settings = useTimeline(store, (s) => s.settings);
  const calendar = useTimeline(store, (s) => s.calendar);
  const hourMode = !!session?.showHours;
  const { holidays, workWeekends, zone: appZone } = settings;

  const [geometry] = useState(() => new TrackGeometry());
  const viewportRef = useRef<HTMLDivElement>(null);
  const rulerRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLDivElement>(null);
  const { trackWidth: measuredWidth, canvasHeight, scroll, onScroll } = useCanvasSize(rulerRef, canvasRef, storeData != null);
  const trackWidth = fixture ? fixture.trackWidthPx : measuredWidth;
  const { view, viewRef, setView, centreOn } = useViewState(
    !fixture && (storeData != null || zoneLoaded),
    trackWidth,
    hourMode,
    appZone,
    fixture ? { originMs: fixture.originMs, pxPerDay: fixture.pxPerDay } : null,
  );

  const scope: RoleScope = useMemo(
    () => ({ viewerId: session?.assigneeId ?? null, people: storeData?.assignees ?? [], departments: storeData?.teams ?? [] }),
    [session, storeData],
  );
  const scopeRef = useRef(scope);
  scopeRef.current = scope;
  const snapMs = hourMode ? 900_000 : DAY_MS;

  const questions = useGestureQuestions();
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [creationGlow, glowSlot] = useCreationGlow();
  closeDetailsRef.current = (id: string) => setSelectedId((cur) => (cur === id ? null : cur));

  const peopleDialogs = usePeopleDialogRequests();
  const { dialogs: openers } = peopleDialogs;
  const hostDialogs: DepartmentDialogs = useMemo(
    () => ({
      newDepartment: openers.openNewDepartment,
      newTeam: openers.openNewTeam,
      departmentAdmin: openers.openDepartmentAdmin,
      deleteDepartment: openers.openDeleteDepartment,
    }),
    [openers],
  );
  // The add-people dialog: closed (undefined) or open with a department to preselect.
  const [addingTo, setAddingTo] = useState<string | null | undefined>(undefined);
  const dialogs = useMemo(
    () => ({ ...(departmentDialogs ?? hostDialogs), addEmployees: fixture ? undefined : (teamId: string) => setAddingTo(teamId) }),
    [departmentDialogs, hostDialogs, fixture],
  );
  const column = usePeopleColumn(storeData, scope, runner, dialogs);
  const linked = useMemo(() => linkedPeople(storeData?.assignees ?? []), [storeData]);
  const reloadTimeline = useCallback(
    () => runner.queue.enqueue(() => store.commitTimeline(() => CommandApi.getTimeline())),
    [runner, store],
  );
  // On once a signed-in timeline is shown: a first run before the snapshot
  // arrives would find nobody linked and wait five minutes.
  const autoSync = useAsanaAutoSync({ on: session != null && !fixture && storeData != null, reload: reloadTimeline, linked, now: store.now });
  // What was changed in Asana's own page comes back with a sync when the pane closes.
  const syncAfterPane = useCallback(() => void autoSync.syncNow(), [autoSync.syncNow]);
  const index = useTimelineIndex(storeData, column.lines);
  const [labelWidth, setLabelWidth] = useSidebarWidth(LABEL_WIDTH);
  const indexRef = useRef(index);
  indexRef.current = index;
  const gestures = useSlotGestures({
    runner,
    data: shownData,
    index: () => indexRef.current,
    view: () => viewRef.current,
    calendar: () => store.getState().calendar,
    setView,
    trackRect: () => rulerRef.current?.getBoundingClientRect() ?? null,
    snapMs,
    edgeFor: (slot) => (isAdminOverSlot(scopeRef.current, slot.assigneeId) ? null : store.getState().settings.planningEdgeMinutes),
    adminOver: (slot) => isAdminOverSlot(scopeRef.current, slot.assigneeId),
    ask: questions.ask,
    notice: questions.notice,
    reportError: (message) => store.reportError(message),
    select: (id) => setSelectedId(id),
    fixture: fixture != null,
  });

  useHoleTimers(storeData?.holes, gestures.busy, (id) => void runner.run(closeHole(id)));
  useFreshTimeline(store, runner, gestures.busy, !fixture);

  const effectiveView: View = view ?? { originMs: storeData ? Date.parse(storeData.anchorStart) || 0 : 0, pxPerDay: 52 };
  const [zooming, markZoom] = useZoomActivity();
  // The bars' shared view state; filled below, once the gestures and the search are known.
  const [barView] = useState(() => new BarViewStore());
  const viewMoves = useHoverHold(barView);
  useWheelGesture(viewportRef, rulerRef, setView, hourMode, storeData != null, markZoom, viewMoves);
  useStopFadeEvents(viewportRef, storeData != null);

  const clearSelection = useCallback(() => setSelectedId(null), []);
  const pan = usePanGesture(viewRef, setView, clearSelection, viewMoves);
  useTimelineKeys(
    { closeDetails: clearSelection, undo: () => void runner.undo(), redo: () => void runner.redo(), holdSpace: pan.holdSpace },
    session != null,
  );
  const hover = useHoveredDay(rulerRef, viewRef);

  const nowMs = useNowClock(store.now, fixture ? fixture.previewNowMs : null);

  const [focusedId, setFocusedId] = useState<string | null>(null);

  const scrollWhenDrawn = useScrollToPerson(index, canvasRef);
  const search = useSearchJump({ slots: storeData?.slots, trackWidth, now: store.now, centreOn, reveal: column.reveal, scrollWhenDrawn });
  useBarView(barView, storeData, gestures.overrides, search.text, gestures.resizeEdgeId);

  const { originMs, pxPerDay } = effectiveView;
  const weekendsCount = !workWeekends;
  const { measure, rowWindow, rowPxPerDay, axis, panPx, marker, rulerLabels, rulerDayOff } = useTrackAxis(
    effectiveView,
    trackWidth,
    hourMode,
    nowMs,
    holidays,
    weekendsCount,
    geometry,
    zooming,
    fixture != null,
  );
  const plainHolidays = trackWidth / rowPxPerDay > 7;
  // A row laying out afresh mounts the bars in sight first.
  const sight = sightSpan(effectiveView, trackWidth);
  const fillShading = usePersonShading(calendar, null, rowWindow, rowPxPerDay, holidays, weekendsCount, plainHolidays);

  useLinkPolicy();
  const paneSlotId = usePaneSlotId();
  const selectedAnchor = useRef<DOMRect | null>(null);
  const onSelect = useCallback(
    (slot: Slot, rect: DOMRect) => {
      // In the desktop shell an Asana task opens in the pane, not in the popover.
      const inPane = opensInPane(slot, fixture != null);
      selectedAnchor.current = inPane ? null : rect;
      if (inPane) openSlotInPane(slot);
      setSelectedId(slot.id);
    },
    [fixture],
  );
  const closeDetails = useCallback(() => setSelectedId(null), []);
  const linkSlots = useCallback(() => shownData()?.slots ?? [], [shownData]);
  useAsanaLinks(!fixture, linkSlots, closeDetails);
  const onCreated = useCallback(
    (id: string) => {
      setSelectedId(id);
      glowSlot(id);
    },
    [glowSlot],
  );
  const onFocusToggle = useCallback((id: string) => setFocusedId((f) => (f === id ? null : id)), []);
  const offlineMenu = useOfflineMenu(store, runner, () => scopeRef.current);
  const rowActions = useRowActions({
    hub: rowActionHub,
    runner,
    gestures,
    signedIn: session != null,
    index: indexRef,
    view: viewRef,
    ruler: rulerRef,
    select: onSelect,
    created: onCreated,
    focusToggle: onFocusToggle,
    offlineMenu: offlineMenu.open,
    toggleBranch: column.toggleBranch,
    personPress: column.drag.press,
  });
  const teamById = useMemo(() => new Map((storeData?.teams ?? []).map((t) => [t.id, t])), [storeData]);
  const { headerActions, toggleDepartment } = column;
  const renderDepartment = useCallback(
    (block: DepartmentBlock, dropActive: boolean) => {
      const team = teamById.get(block.line.teamId);
      if (!team) return null;
      return (
        <DepartmentHeader
          team={team}
          open={!block.line.collapsed}
          onToggle={() => toggleDepartment(team.id)}
          dropActive={dropActive}
          {...headerActions(team)}
        />
      );
    },
    [teamById, headerActions, toggleDepartment],
  );

  const feed = useUpdatesFeed(fixture ? null : (session?.assigneeId ?? null), storeData?.updatedAt ?? null);
  const { locate: locateTask, follow: followSlot } = useLocateTask({
    slots: () => shownData()?.slots ?? [],
    index: () => indexRef.current,
    canvas: canvasRef,
    centreOn,
    glow: glowSlot,
    barView,
    markRead: feed.markRead,
    reveal: column.reveal,
    scrollWhenDrawn,
    inSight: (start, end) => viewRef.current != null && spanInSight(viewRef.current, trackWidth, start, end),
  });

  const backToToday = useCallback(() => centreOn(store.now(), 420), [centreOn, store]);

  // While the first snapshot loads, the screen's frame (header, ruler, grid)
  // is drawn already; the rows follow. The viewport is marked as the timeline
  // only once the rows are there.
  const waiting = loading && !storeData;
  if (!waiting && (!storeData || !index)) {
    return (
      <div className="flex flex-1 flex-col items-center justify-center gap-4 font-manrope">
        <div className="text-[#FF6B6B]">{error ?? "No timeline data"}</div>
        <button
          type="button"
          onClick={() => window.location.reload()}
          className="h-8 cursor-pointer rounded-[4px] border border-[var(--qv-3D4657)] px-4 text-[var(--qv-FFFFFF)]"
        >
          Retry
        </button>
      </div>
    );
  }

  const promptSlot = slotInView({ paneSlotId, selectedId, slots: index?.slotById, insideShell: insideShell() });

  // Only a person whose row is drawn dims the others: not one gone, nor one inside a collapsed branch.
  const focusedPresent = focusedId != null && !!index?.personById.has(focusedId);

  return (
    <AppZoneContext.Provider value={appZone}>
    <PeopleDialogsHost requests={peopleDialogs} store={store} runner={runner} session={session} scope={scope} onSessionChange={onSessionChange}>
    <div className="flex min-h-0 flex-1 flex-col font-manrope">
      {actionError && (
        <div role="alert" className="flex items-center gap-3 bg-[var(--qv-2A1518)] px-5 py-2 text-[14px] text-[#FF6B6B]">
          <span className="flex-1">{actionError}</span>
          <button type="button" onClick={store.clearActionError} className="cursor-pointer text-[var(--qv-FFFFFF)]">
            Dismiss
          </button>
        </div>
      )}
      <HeaderBar
        onBackToToday={backToToday}
        bell={
          session && !fixture ? (
            <UpdatesBell items={feed.items} now={store.now} onLocate={locateTask} onDelete={feed.remove} onDeleteAll={feed.removeAll} />
          ) : undefined
        }
        undo={session ? <UndoRedoButtons history={runner.history} onUndo={() => void runner.undo()} onRedo={() => void runner.redo()} /> : undefined}
        search={session ? { text: search.text, onChange: search.setText, onEnter: search.jump } : undefined}
        account={
          session && onSessionChange ? (
            <ScreenAccount
              store={store}
              runner={runner}
              session={session}
              scope={scope}
              onSessionChange={onSessionChange}
              closeDetails={closeDetails}
              beforeLogout={autoSync.release}
            />
          ) : undefined
        }
      />
      <div className="flex min-h-0 flex-1">
      <div
        ref={viewportRef}
        data-timeline-viewport={waiting ? undefined : ""}
        className="relative min-h-0 min-w-0 flex-1 bg-[var(--qv-181C23)]"
        style={
          {
            "--timeline-label-w": `${labelWidth}px`,
            clipPath: "inset(-7px 0 0 0)",
            cursor: pan.panning ? "grabbing" : pan.spaceHeld ? "grab" : undefined,
            userSelect: pan.panning ? "none" : undefined,
          } as React.CSSProperties
        }
        onPointerDownCapture={pan.onPointerDownCapture}
        onPointerMove={hover.onPointerMove}
        onPointerLeave={hover.onPointerLeave}
      >
        {/* The hovered day lies under the ruler's labels, the rows and their bars, and never leaves the track. */}
        <div data-hovered-day-layer="" className="pointer-events-none absolute inset-y-0 right-0 overflow-hidden" style={{ left: "var(--timeline-label-w)" }}>
          {hover.hoveredDay != null && (
            <div
              key={hover.hoveredDay}
              data-hovered-day=""
              className="absolute inset-y-0"
              style={{
                left: ((hover.hoveredDay - originMs) / DAY_MS) * pxPerDay,
                width: pxPerDay,
                background: "var(--qv-hover-day)",
                animation: "qv-hover-day-fade 1700ms ease-out forwards",
              }}
            />
          )}
        </div>
        <div className="absolute bottom-0 right-0" style={{ left: "var(--timeline-label-w)", top: HEADER_ROW }}>
          {axis && <GridCanvas lines={axis.lines} offsetX={panPx} width={trackWidth} height={Math.max(0, canvasHeight)} />}
        </div>
        <div className="relative z-[1] flex" style={{ height: HEADER_ROW }}>
          <div className="shrink-0 bg-[var(--qv-181C23)] px-4 pt-[6px]" style={{ width: "var(--timeline-label-w)" }}>
            <span className="timeline-date-label uppercase text-[var(--qv-9D9FBE)]">Timeline</span>
          </div>
          <div ref={rulerRef} className="relative min-w-0 flex-1">
            {measure && (
              <TimeAxis
                labels={rulerLabels}
                scale={axis?.scale ?? "day"}
                measure={measure}
                markerCenter={marker.visible ? marker.centerX : null}
                trackWidth={trackWidth}
                dayOff={rulerDayOff}
              />
            )}
          </div>
        </div>
        <div ref={canvasRef} onScroll={onScroll} className="no-scrollbar absolute inset-x-0 bottom-0 z-[1] overflow-x-hidden overflow-y-auto" style={{ top: HEADER_ROW }}>
            <TrackGeometryContext.Provider value={geometry}>
              <BarViewContext.Provider value={barView}>
                {waiting && (
                  <div className="absolute inset-0 flex items-center justify-center font-manrope text-[var(--qv-8B93A7)]">Loading timeline…</div>
                )}
                {index && (
                  <TimelineRows
                    index={index}
                    overrides={gestures.overrides?.trains ?? null}
                    scroll={scroll}
                    height={canvasHeight}
                    actions={rowActions}
                    calendar={calendar}
                    gestures={gestures}
                    pxPerDay={rowPxPerDay}
                    snapMs={snapMs}
                    window={rowWindow}
                    sight={sight}
                    holidays={holidays}
                    weekendsCount={weekendsCount}
                    plainHolidays={plainHolidays}
                    selectedId={selectedId}
                    focusedId={focusedPresent ? focusedId : null}
                    creationGlow={creationGlow}
                    fillShading={fillShading}
                    renderDepartment={renderDepartment}
                    peopleDrag={column.drag.store}
                  />
                )}
              </BarViewContext.Provider>
            </TrackGeometryContext.Provider>
        </div>
        <div className="pointer-events-none absolute bottom-0 right-0 z-[2]" style={{ left: "var(--timeline-label-w)", top: 0 }}>
          <NowMarker marker={marker} />
        </div>
        <SidebarResizer width={labelWidth} onChange={setLabelWidth} />
      </div>
      {!fixture && <ScreenAsanaPane data={storeData} runner={runner} store={store} scope={scope} onClosed={syncAfterPane} />}
      </div>
      {questions.questionDialog}
      {selectedId && storeData && (
        <SelectedSlotDetails
          key={selectedId}
          slotId={selectedId}
          data={storeData}
          runner={runner}
          store={store}
          scope={scope}
          nowMs={nowMs}
          initialAnchor={selectedAnchor.current}
          onClose={closeDetails}
          onStarted={followSlot}
        />
      )}
      {offlineMenu.element}
      <WorkingOnItPrompt
        slot={promptSlot}
        me={fixture ? null : (session?.assigneeId ?? null)}
        zonedNow={store.now}
        onYes={(slotId, openedAt) => void runner.run(startFrom(slotId, openedAt))}
      />
      {addingTo !== undefined && storeData && (
        <AddEmployeesDialog
          people={storeData.assignees}
          teams={storeData.teams}
          preselectedTeamId={addingTo}
          now={store.now}
          onSnapshot={(snapshot) => store.setData(snapshot)}
          onClose={() => setAddingTo(undefined)}
        />
      )}
      {questions.noticeDialog}
    </div>
    </PeopleDialogsHost>
    </AppZoneContext.Provider>
  );
}
