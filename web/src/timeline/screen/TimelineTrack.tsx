// The track: the viewport with the ruler, the grid, the hovered day, the now
// marker and the people's rows, and the gestures on them (wheel, pan, the
// slot gestures). It reads the view from the controller, so a pan or a zoom
// draws the track again, not the header or the dialogs around it.

import { useCallback, useMemo, useState } from "react";
import type { SessionUser, Slot } from "../../transport/records";
import { isAdminOverSlot } from "../../permissions/roleRules";
import { openSlotInPane, opensInPane } from "../../asana/ScreenAsanaPane";
import { DepartmentHeader } from "../../people/DepartmentHeader";
import type { DepartmentBlock, TimelineIndex } from "../view/rowIndex";
import { DAY_MS } from "../layout/constants";
import { sightSpan, type View } from "../view/viewMath";
import type { TimelineController } from "../store/timelineController";
import { useController } from "../store/useController";
import { usePersonShading } from "./AssigneeRow";
import { GridCanvas } from "./GridCanvas";
import { NowMarker } from "./NowMarker";
import { hoverHandlers, panPress } from "./panGesture";
import { SidebarResizer } from "./SidebarResizer";
import { BarViewContext } from "./SlotBarContext";
import { TimeAxis } from "./TimeAxis";
import { TimelineRows } from "./TimelineRows";
import { TrackGeometry, TrackGeometryContext } from "./trackGeometry";
import { useBarView } from "./useBarView";
import { useCanvasSize } from "./useCanvasSize";
import type { PeopleColumn } from "./usePeopleColumn";
import { useRowActions } from "./useRowActions";
import { useScrollToPerson } from "./useSearchJump";
import { useSlotGestures } from "./useSlotGestures";
import { useStopFadeEvents } from "./useStopFadeEvents";
import { useTrackAxis } from "./useTrackAxis";
import { useViewPlacement, useWheelGesture } from "./useViewState";
import { zonedOfText } from "../../transport/times";

const HEADER_ROW = 24;

export interface TimelineTrackProps {
  controller: TimelineController;
  session?: SessionUser;
  index: TimelineIndex | null;
  /** The index of the last drawing, for handlers that run between drawings. */
  indexRef: { readonly current: TimelineIndex | null };
  column: PeopleColumn;
  /** The first snapshot is still loading: the frame is drawn, the rows follow. */
  waiting: boolean;
  labelWidth: number;
  setLabelWidth: (width: number) => void;
}

export function TimelineTrack({ controller: c, session, index, indexRef, column, waiting, labelWidth, setLabelWidth }: TimelineTrackProps) {
  const { fixture, barView, elements } = c;
  const { viewport: viewportRef, ruler: rulerRef, canvas: canvasRef } = elements;
  const hourMode = !!session?.showHours;
  const data = useController(c, (s) => (fixture ? fixture.data : s.timeline.data));
  const calendar = useController(c, (s) => s.timeline.calendar);
  const { holidays, workWeekends } = useController(c, (s) => s.timeline.settings);
  const zoneLoaded = useController(c, (s) => s.screen.zoneLoaded);
  const view = useController(c, (s) => s.screen.view);
  const trackWidth = useController(c, (s) => s.screen.trackWidth);
  const canvasHeight = useController(c, (s) => s.screen.canvasHeight);
  const zooming = useController(c, (s) => s.screen.zooming);
  const selectedId = useController(c, (s) => s.screen.selectedId);
  const focusedId = useController(c, (s) => s.screen.focusedId);
  const creationGlow = useController(c, (s) => s.screen.creationGlow);
  const searchText = useController(c, (s) => s.screen.searchText);
  const nowMs = useController(c, (s) => s.screen.nowMs);
  const panning = useController(c, (s) => s.screen.panning);
  const spaceHeld = useController(c, (s) => s.screen.spaceHeld);

  const [geometry] = useState(() => new TrackGeometry());
  const { scroll, onScroll } = useCanvasSize(c, rulerRef, canvasRef, data != null);
  useViewPlacement(c, !fixture && (data != null || zoneLoaded), hourMode);
  const snapMs = hourMode ? 900_000 : DAY_MS;
  const gestures = useSlotGestures(c, {
    runner: c.runner,
    data: c.shownData,
    index: () => indexRef.current,
    view: () => c.getState().screen.view,
    calendar: () => c.store.getState().calendar,
    setView: c.setView,
    trackRect: () => rulerRef.current?.getBoundingClientRect() ?? null,
    snapMs,
    edgeFor: (slot) => (isAdminOverSlot(c.scope(), slot.assigneeId) ? null : c.store.getState().settings.planningEdgeMinutes),
    adminOver: (slot) => isAdminOverSlot(c.scope(), slot.assigneeId),
    ask: c.ask,
    notice: c.notice,
    reportError: (message) => c.store.reportError(message),
    select: c.select,
    fixture: fixture != null,
  });

  const effectiveView: View = view ?? { originMs: data ? zonedOfText(data.anchorStart) || 0 : 0, pxPerDay: 52 };
  const viewMoves = c.viewMoved;
  useWheelGesture(c, viewportRef, rulerRef, hourMode, data != null, viewMoves);
  useStopFadeEvents(viewportRef, data != null);
  const [onPointerDownCapture] = useState(() => panPress(c, viewMoves));
  const [hover] = useState(() => hoverHandlers(c, rulerRef));

  useScrollToPerson(c, index, canvasRef);
  useBarView(barView, data, gestures.overrides, searchText, gestures.resizeEdgeId);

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

  const onSelect = useCallback(
    (slot: Slot, rect: DOMRect) => {
      // In the desktop shell an Asana task opens in the pane, not in the popover.
      const inPane = opensInPane(slot, fixture != null);
      if (inPane) openSlotInPane(slot);
      c.selectAt(slot.id, inPane ? null : rect);
    },
    [c, fixture],
  );
  const rowActions = useRowActions({
    controller: c,
    gestures,
    signedIn: session != null,
    index: indexRef,
    ruler: rulerRef,
    select: onSelect,
    toggleBranch: column.toggleBranch,
    personPress: column.drag.press,
  });

  const teamById = useMemo(() => new Map((data?.teams ?? []).map((t) => [t.id, t])), [data]);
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

  // Only a person whose row is drawn dims the others: not one gone, nor one inside a collapsed branch.
  const focusedPresent = focusedId != null && !!index?.personById.has(focusedId);

  return (
    <div
      ref={viewportRef}
      data-timeline-viewport={waiting ? undefined : ""}
      className="relative min-h-0 min-w-0 flex-1 bg-[var(--qv-181C23)]"
      style={
        {
          "--timeline-label-w": `${labelWidth}px`,
          clipPath: "inset(-7px 0 0 0)",
          cursor: panning ? "grabbing" : spaceHeld ? "grab" : undefined,
          userSelect: panning ? "none" : undefined,
        } as React.CSSProperties
      }
      onPointerDownCapture={onPointerDownCapture}
      onPointerMove={hover.onPointerMove}
      onPointerLeave={hover.onPointerLeave}
    >
      <HoveredDay controller={c} view={effectiveView} />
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
            {waiting && <div className="absolute inset-0 flex items-center justify-center font-manrope text-[var(--qv-8B93A7)]">Loading timeline…</div>}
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
  );
}

/** The hovered day lies under the ruler's labels, the rows and their bars, and never leaves the track. */
function HoveredDay({ controller, view }: { controller: TimelineController; view: View }) {
  const hoveredDay = useController(controller, (s) => s.screen.hoveredDay);
  return (
    <div data-hovered-day-layer="" className="pointer-events-none absolute inset-y-0 right-0 overflow-hidden" style={{ left: "var(--timeline-label-w)" }}>
      {hoveredDay != null && (
        <div
          key={hoveredDay}
          data-hovered-day=""
          className="absolute inset-y-0"
          style={{
            left: ((hoveredDay - view.originMs) / DAY_MS) * view.pxPerDay,
            width: view.pxPerDay,
            background: "var(--qv-hover-day)",
            animation: "qv-hover-day-fade 1700ms ease-out forwards",
          }}
        />
      )}
    </div>
  );
}
