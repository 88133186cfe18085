// The main screen: the shared timeline, its view (zoom, pan, "Back in Today",
// search), the ruler, the now marker and one block of rows per person.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { currentZone, setZone, zonedDayStart, zonedNow } from "../../clock/zonedClock";
import { subscribeFormats } from "../../clock/formats";
import { CommandApi } from "../../transport/commandApi";
import type { SessionUser, Slot, TeamHolidays } from "../../transport/records";
import { isLate } from "../../theme/statusStyle";
import { dayOffSpans, holidayTitle, isTeamHoliday, NO_HOLIDAYS } from "../axis/holidays";
import { nowMarkerState } from "../axis/nowMarker";
import { applyPeriod, dayTicks, hourLabels, labelPeriod, linesOfDayTicks } from "../axis/ticks";
import { setHolidayRule, setWorkWeekends } from "../layout/calendar";
import { DAY_MS, MAX_PX_PER_DAY_DAY_MODE } from "../layout/constants";
import { effectiveLength, isActiveStatus, msToPx, startOf, taskIdOf } from "../layout/slotPredicates";
import { TimelineStore } from "../store/timelineStore";
import { useTimeline } from "../store/useTimeline";
import { buildTimelineIndex, peopleInRange, ROW_HEIGHT } from "../view/rowIndex";
import { searchGroups as findSearchGroups, searchTarget } from "../view/search";
import { drawWindow, easeOutCubic, initialView, panBy, renderSpan, timeAt, zoomAbout, type View } from "../view/viewMath";
import { AssigneeRow, ShadingLayer, usePersonShading } from "./AssigneeRow";
import { TrackGeometry, TrackGeometryContext } from "./trackGeometry";
import { AppZoneContext } from "./appZoneContext";
import { shouldSendViewerZone } from "./viewerZone";
import { ConfirmDialog } from "../../ui/ConfirmDialog";
import { NoticeDialog } from "../../ui/NoticeDialog";
import { isAdminOverSlot, type RoleScope } from "../../permissions/roleRules";
import { closeHole, createInGap, slotEdit } from "../edits/editActions";
import { EditRunner } from "../edits/editRunner";
import { storePorts } from "./editPorts";
import { UndoRedoButtons } from "./UndoRedoButtons";
import { useHoleTimers } from "./useHoleTimers";
import { useFreshTimeline } from "./useFreshTimeline";
import { useSlotGestures } from "./useSlotGestures";
import { SelectedSlotDetails } from "./SelectedSlotDetails";
import { useCreationGlow } from "./useCreationGlow";
import { withRowOverrides } from "../edits/snapshotEdits";
import { useLinkPolicy } from "../../richtext/linkPolicy";
import { GridCanvas } from "./GridCanvas";
import { HeaderBar } from "./HeaderBar";
import { NowMarker } from "./NowMarker";
import { SlotBarContext, type SlotBarShared } from "./SlotBarContext";
import { TimeAxis } from "./TimeAxis";
import { useLabelMeasure } from "./useLabelMeasure";

const LABEL_WIDTH = 312;
const HEADER_ROW = 24;
const OVERSCAN_PX = 4 * ROW_HEIGHT;
const NO_PAN =
  "button, a, input, textarea, select, [contenteditable], [role=button], [role=menu], [data-row-drag], [data-sidebar-resizer], [data-slot-bar], [data-slot-popover], [data-options-menu], [data-slot=dialog-content], [data-slot=dialog-overlay]";

export interface TimelineScreenProps {
  session?: SessionUser;
  onSessionChange?: (session: SessionUser | null) => void;
}

function editableTarget(e: KeyboardEvent): boolean {
  const t = e.target as HTMLElement | null;
  return !!t && (t.tagName === "INPUT" || t.tagName === "TEXTAREA" || t.isContentEditable);
}

export function TimelineScreen({ session }: TimelineScreenProps) {
  const [store] = useState(() => new TimelineStore(() => CommandApi.getTimeline()));
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void store.start();
  }, [store]);

  const closeDetailsRef = useRef<(slotId: string) => void>(() => {});
  const [runner] = useState(() => new EditRunner(storePorts(store, (id) => closeDetailsRef.current(id))));
  const storeData = useTimeline(store, (s) => s.data);
  const loading = useTimeline(store, (s) => s.loading);
  const error = useTimeline(store, (s) => s.error);
  const actionError = useTimeline(store, (s) => s.actionError);
  const hourMode = !!session?.showHours;

  // Settings read once at start; each failure keeps its default.
  const [holidays, setHolidays] = useState<TeamHolidays>(NO_HOLIDAYS);
  const [workWeekends, setWorkWeekendsState] = useState(false);
  const [zoneLoaded, setZoneLoaded] = useState(false);
  const [appZone, setAppZone] = useState(currentZone);
  const changeZone = useCallback((zone: string) => {
    setZone(zone);
    setAppZone(zone);
  }, []);
  const planningEdge = useRef(840);
  useEffect(() => {
    CommandApi.getTeamHolidays().then(setHolidays, () => {});
    CommandApi.getPlanningEdge().then((m) => (planningEdge.current = m), () => {});
    CommandApi.getTimeZone()
      .then((z) => {
        if (z) changeZone(z);
      })
      .catch(() => {})
      .finally(() => setZoneLoaded(true));
    CommandApi.getWorkWeekends().then(
      (flag) => {
        setWorkWeekends(!!flag);
        setWorkWeekendsState(!!flag);
      },
      () => {},
    );
  }, [changeZone]);
  useEffect(() => {
    setHolidayRule((day, person) => isTeamHoliday(holidays, person, day));
  }, [holidays]);

  // The app zone follows the viewer's own zone; each zone is tried once.
  const triedZones = useRef(new Set<string>());
  useEffect(() => {
    if (!zoneLoaded || !storeData || !session) return;
    const own = storeData.assignees.find((a) => a.id === session.assigneeId)?.timeZone.trim() ?? "";
    if (!shouldSendViewerZone(own, currentZone(), triedZones.current, { viewerId: session.assigneeId, people: storeData.assignees, departments: storeData.teams })) return;
    triedZones.current.add(own);
    store.commitTimeline(() => CommandApi.setTimeZone(own)).then(() => changeZone(own), () => {});
  }, [zoneLoaded, storeData, session, store, changeZone]);

  // Display formats or the zone changing redraws the labels.
  const [, setFormatsTick] = useState(0);
  useEffect(() => subscribeFormats(() => setFormatsTick((n) => n + 1)), []);

  const [geometry] = useState(() => new TrackGeometry());
  const viewportRef = useRef<HTMLDivElement>(null);
  const rulerRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLDivElement>(null);
  const [trackWidth, setTrackWidth] = useState(0);
  const [canvasHeight, setCanvasHeight] = useState(0);
  const [scrollTop, setScrollTop] = useState(0);
  const [view, setView] = useState<View | null>(null);
  const viewRef = useRef(view);
  viewRef.current = view;

  useLayoutEffect(() => {
    const ruler = rulerRef.current;
    const canvas = canvasRef.current;
    if (!ruler || !canvas) return;
    const observer = new ResizeObserver(() => {
      setTrackWidth(ruler.clientWidth);
      setCanvasHeight(canvas.clientHeight);
    });
    observer.observe(ruler);
    observer.observe(canvas);
    return () => observer.disconnect();
  }, [storeData != null]);

  const scope: RoleScope = useMemo(
    () => ({ viewerId: session?.assigneeId ?? null, people: storeData?.assignees ?? [], departments: storeData?.teams ?? [] }),
    [session, storeData],
  );
  const scopeRef = useRef(scope);
  scopeRef.current = scope;
  const snapMs = hourMode ? 900_000 : DAY_MS;

  // Questions and notices the gestures raise.
  const [question, setQuestion] = useState<{ message: string; answer: (yes: boolean) => void } | null>(null);
  const [notice, setNotice] = useState<{ title: string; line: string } | null>(null);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [creationGlow, glowSlot] = useCreationGlow();
  closeDetailsRef.current = (id: string) => setSelectedId((cur) => (cur === id ? null : cur));

  const gestures = useSlotGestures({
    runner,
    data: () => store.getState().data,
    view: () => viewRef.current,
    setView,
    trackRect: () => rulerRef.current?.getBoundingClientRect() ?? null,
    snapMs,
    edgeFor: (slot) => (isAdminOverSlot(scopeRef.current, slot.assigneeId) ? null : planningEdge.current),
    adminOver: (slot) => isAdminOverSlot(scopeRef.current, slot.assigneeId),
    ask: (message) => new Promise<boolean>((resolve) => setQuestion({ message, answer: resolve })),
    notice: (title, line) => setNotice({ title, line }),
    reportError: (message) => store.reportError(message),
    select: (id) => setSelectedId(id),
    fixture: false,
  });
  const data = useMemo(() => withRowOverrides(storeData, gestures.overrides), [storeData, gestures.overrides]);

  useHoleTimers(storeData?.holes, gestures.busy, (id) => void runner.run(closeHole(id)));
  useFreshTimeline(store, runner, gestures.busy);

  // Initial position: the middle of today in the middle of the track.
  useEffect(() => {
    if (!data || trackWidth <= 0 || view) return;
    setView(initialView(zonedDayStart(), trackWidth, hourMode));
  }, [data, trackWidth, view, hourMode]);

  // Leaving hour mode above the day-mode bound zooms back about the centre.
  useEffect(() => {
    setView((v) => (v && !hourMode && v.pxPerDay > MAX_PX_PER_DAY_DAY_MODE ? zoomAbout(v, MAX_PX_PER_DAY_DAY_MODE, trackWidth / 2, false) : v));
  }, [hourMode, trackWidth]);

  const effectiveView: View = view ?? { originMs: data ? Date.parse(data.anchorStart) || 0 : 0, pxPerDay: 52 };

  // Animated moves of the origin.
  const animation = useRef<number | null>(null);
  const animateTo = useCallback((target: number, ms: number) => {
    if (animation.current != null) cancelAnimationFrame(animation.current);
    const from = viewRef.current?.originMs;
    if (from == null) return;
    const t0 = performance.now();
    const step = (t: number) => {
      const p = Math.min(1, (t - t0) / ms);
      setView((v) => (v ? { ...v, originMs: from + (target - from) * easeOutCubic(p) } : v));
      animation.current = p < 1 ? requestAnimationFrame(step) : null;
    };
    animation.current = requestAnimationFrame(step);
  }, []);
  useEffect(() => () => {
    if (animation.current != null) cancelAnimationFrame(animation.current);
  }, []);

  const centreOn = useCallback(
    (t: number, ms: number) => {
      const v = viewRef.current;
      if (!v || trackWidth <= 0) return;
      animateTo(t - (trackWidth / 2 / v.pxPerDay) * DAY_MS, ms);
    },
    [animateTo, trackWidth],
  );

  // Wheel: pan with a mainly horizontal delta, zoom about the pointer otherwise.
  useEffect(() => {
    const el = viewportRef.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      const ruler = rulerRef.current;
      const trackLeft = ruler ? ruler.getBoundingClientRect().left : null;
      if (trackLeft != null && e.clientX < trackLeft && Math.abs(e.deltaY) >= Math.abs(e.deltaX)) return;
      e.preventDefault();
      if (Math.abs(e.deltaX) > Math.abs(e.deltaY)) {
        setView((v) => (v ? panBy(v, e.deltaX) : v));
      } else {
        const x = trackLeft != null && ruler ? e.clientX - trackLeft : (ruler?.clientWidth ?? 0) / 2;
        setView((v) => (v ? zoomAbout(v, v.pxPerDay * Math.exp(-e.deltaY * 0.0016), x, hourMode) : v));
      }
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, [hourMode, data != null]);

  // Space held, and drag-to-pan.
  const [spaceHeld, setSpaceHeld] = useState(false);
  const [panning, setPanning] = useState(false);
  const spaceRef = useRef(false);
  const signedIn = session != null;
  useEffect(() => {
    const down = (e: KeyboardEvent) => {
      if (e.key === "Escape") setSelectedId(null);
      const mod = e.ctrlKey || e.metaKey;
      if (signedIn && mod && !editableTarget(e)) {
        const key = e.key.toLowerCase();
        if (key === "z" && !e.shiftKey) {
          e.preventDefault();
          void runner.undo();
        } else if ((key === "z" && e.shiftKey) || key === "y") {
          e.preventDefault();
          void runner.redo();
        }
      }
      if (e.code === "Space" && !editableTarget(e)) {
        e.preventDefault();
        spaceRef.current = true;
        setSpaceHeld(true);
      }
    };
    const up = (e: KeyboardEvent) => {
      if (e.code === "Space") {
        spaceRef.current = false;
        setSpaceHeld(false);
      }
    };
    window.addEventListener("keydown", down);
    window.addEventListener("keyup", up);
    return () => {
      window.removeEventListener("keydown", down);
      window.removeEventListener("keyup", up);
    };
  }, [runner, signedIn]);

  const onPointerDownCapture = (e: React.PointerEvent) => {
    if (e.button !== 0 || !viewRef.current) return;
    const target = e.target as Element;
    if (!target.closest("[data-slot-bar], [data-slot-popover], [data-slot=dialog-content], [data-slot=dialog-overlay]")) {
      setSelectedId(null);
    }
    const withSpace = spaceRef.current;
    if (!withSpace && target.closest(NO_PAN)) return;
    if (withSpace) {
      e.preventDefault();
      e.stopPropagation();
    }
    const startX = e.clientX;
    const startOrigin = viewRef.current.originMs;
    let active = withSpace;
    if (active) setPanning(true);
    const move = (ev: PointerEvent) => {
      const dx = ev.clientX - startX;
      if (!active && Math.abs(dx) >= 3) {
        active = true;
        setPanning(true);
        window.getSelection()?.removeAllRanges();
      }
      if (active) setView((v) => (v ? { ...v, originMs: startOrigin - (dx / v.pxPerDay) * DAY_MS } : v));
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      setPanning(false);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  // Hovered day under the pointer.
  const [hoveredDay, setHoveredDay] = useState<number | null>(null);
  const onPointerMove = (e: React.PointerEvent) => {
    const ruler = rulerRef.current;
    const v = viewRef.current;
    if (!ruler || !v) return;
    const r = ruler.getBoundingClientRect();
    const inside = e.clientX >= r.left && e.clientX <= r.right && e.clientY >= r.top;
    const day = inside ? Math.floor(timeAt(v, e.clientX - r.left) / DAY_MS) * DAY_MS : null;
    setHoveredDay((d) => (d === day ? d : day));
  };

  // Vertical scrolling, read once a frame.
  const scrollFrame = useRef<number | null>(null);
  const onScroll = () => {
    if (scrollFrame.current != null) return;
    scrollFrame.current = requestAnimationFrame(() => {
      scrollFrame.current = null;
      setScrollTop(canvasRef.current?.scrollTop ?? 0);
    });
  };

  // The now marker's clock, read every 30 seconds.
  const [nowMs, setNowMs] = useState(() => zonedNow());
  useEffect(() => {
    const id = setInterval(() => setNowMs(zonedNow()), 30_000);
    return () => clearInterval(id);
  }, []);

  const [searchText, setSearchText] = useState("");
  const [focusedId, setFocusedId] = useState<string | null>(null);
  const [hoverGid, setHoverGid] = useState<string | null>(null);
  const [hoverGroup, setHoverGroup] = useState<string | null>(null);

  const index = useMemo(() => (data ? buildTimelineIndex(data) : null), [data]);
  const derived = useMemo(() => {
    const partCounts = new Map<string, number>();
    const lateGroups = new Set<string>();
    for (const s of data?.slots ?? []) {
      const task = taskIdOf(s);
      partCounts.set(task, (partCounts.get(task) ?? 0) + 1);
      if (isActiveStatus(s.status) && isLate(s)) lateGroups.add(task);
    }
    return { partCounts, lateGroups };
  }, [data]);
  const groupsOfSearch = useMemo(() => findSearchGroups(data?.slots ?? [], searchText), [data, searchText]);
  const shared: SlotBarShared = useMemo(
    () => ({
      gid: hoverGid,
      setGid: setHoverGid,
      group: hoverGroup,
      setGroup: setHoverGroup,
      partCounts: derived.partCounts,
      lateGroups: derived.lateGroups,
      searchGroups: groupsOfSearch,
      resizeEdgeId: gestures.resizeEdgeId,
      openGroup: null,
      spotlightGroup: null,
    }),
    [hoverGid, hoverGroup, derived, groupsOfSearch, gestures.resizeEdgeId],
  );

  const measure = useLabelMeasure();
  const { originMs, pxPerDay } = effectiveView;
  const win = useMemo(() => drawWindow({ originMs, pxPerDay }, trackWidth), [originMs, pxPerDay, trackWidth]);
  // Stable identity while the window does not move, so rows skip re-rendering.
  const stableWin = useStable(win, (a, b) => a.base === b.base && a.from === b.from && a.to === b.to);

  const span = renderSpan(effectiveView, trackWidth);
  const windowTicks = useMemo(() => dayTicks(stableWin.from, stableWin.to, pxPerDay, stableWin.base), [stableWin, pxPerDay]);
  const period = useMemo(() => {
    if (!measure) return null;
    const inSpan = windowTicks.filter((t) => t.at + DAY_MS >= span.start && t.at <= span.start + span.length);
    return labelPeriod(inSpan, measure);
    // The period depends on the scale and the labels in view, not on sub-day pans.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [measure, windowTicks, Math.floor(span.start / DAY_MS), Math.floor(span.length / DAY_MS)]);
  const todayMidnight = Math.floor(nowMs / DAY_MS) * DAY_MS;
  const axis = useMemo(() => {
    if (!measure || !period) return null;
    const ticks = applyPeriod(windowTicks, period.period, period.phase);
    const hours = hourMode ? hourLabels(ticks, pxPerDay, measure, todayMidnight) : null;
    return {
      scale: ticks[0]?.scale ?? "day",
      labels: hours ? hours.labels : ticks,
      lines: hours ? hours.lines : linesOfDayTicks(ticks),
    };
  }, [measure, period, windowTicks, hourMode, pxPerDay, todayMidnight]);

  const panPx = msToPx(stableWin.base - originMs, pxPerDay);
  useLayoutEffect(() => geometry.set(panPx, pxPerDay));
  const marker = nowMarkerState(originMs, trackWidth, pxPerDay, nowMs, hourMode);
  const rulerLabels = useMemo(
    () => (axis ? axis.labels.map((l) => ({ ...l, left: l.left + panPx })) : []),
    [axis, panPx],
  );
  const weekendsCount = !workWeekends;
  const rulerDayOff = useMemo(
    () =>
      pxPerDay < 2
        ? []
        : dayOffSpans(span.start, span.start + span.length, (d) => holidayTitle(holidays, d), weekendsCount).map((s) => ({
            ...s,
            left: ((s.startMs - originMs) / DAY_MS) * pxPerDay,
            width: ((s.endMs - s.startMs) / DAY_MS) * pxPerDay,
          })),
    [span.start, span.length, holidays, weekendsCount, originMs, pxPerDay],
  );
  const plainHolidays = trackWidth / pxPerDay > 7;
  const fillShading = usePersonShading(null, stableWin, pxPerDay, holidays, weekendsCount, plainHolidays);

  useLinkPolicy();
  const selectedAnchor = useRef<DOMRect | null>(null);
  const onSelect = useCallback((slot: Slot, rect: DOMRect) => {
    selectedAnchor.current = rect;
    setSelectedId(slot.id);
  }, []);
  const closeDetails = useCallback(() => setSelectedId(null), []);
  const onToggleLock = useCallback((slot: Slot) => void runner.run(slotEdit(slot.id, { locked: !slot.locked })), [runner]);
  const indexRef = useRef<typeof index>(null);
  indexRef.current = index;
  const onCreateAt = useCallback(
    (trainId: string, start: number, length: number) => {
      const person = indexRef.current?.people.find((p) => p.trains.some((t) => t.id === trainId))?.assignee.id;
      if (!person) return;
      void runner.run(
        createInGap({
          assigneeId: person,
          rowId: trainId,
          startMs: start,
          durationMs: length,
          onCreated: (id) => {
            setSelectedId(id);
            glowSlot(id);
          },
        }),
      );
    },
    [runner, glowSlot],
  );
  const timeAtX = useCallback((clientX: number) => {
    const v = viewRef.current;
    const r = rulerRef.current?.getBoundingClientRect();
    if (!v || !r || !(v.pxPerDay > 0)) return null;
    return timeAt(v, clientX - r.left);
  }, []);
  const onFocusToggle = useCallback((id: string) => setFocusedId((f) => (f === id ? null : id)), []);

  const backToToday = useCallback(() => centreOn(zonedNow(), 420), [centreOn]);
  const jumpToSearch = useCallback(() => {
    if (!data || trackWidth <= 0) return;
    const hit = searchTarget(data.slots, searchText, zonedNow());
    if (!hit) return;
    centreOn(startOf(hit) + effectiveLength(hit) / 2, 420);
    const block = index?.people.find((p) => p.assignee.id === hit.assigneeId);
    const canvas = canvasRef.current;
    if (block && canvas) {
      if (block.top < canvas.scrollTop) canvas.scrollTop = block.top;
      else if (block.top + block.height > canvas.scrollTop + canvas.clientHeight)
        canvas.scrollTop = block.top + block.height - canvas.clientHeight;
    }
  }, [data, trackWidth, searchText, centreOn, index]);

  if (loading && !data) {
    return <div className="flex flex-1 items-center justify-center font-manrope text-[var(--qv-8B93A7)]">Loading timeline…</div>;
  }
  if (!data || !index) {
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

  const focusedPresent = focusedId != null && data.assignees.some((a) => a.id === focusedId);
  const visiblePeople = peopleInRange(index, scrollTop - OVERSCAN_PX, scrollTop + canvasHeight + OVERSCAN_PX);
  const fillHeight = Math.max(0, canvasHeight - index.totalHeight);

  return (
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
        undo={session ? <UndoRedoButtons history={runner.history} onUndo={() => void runner.undo()} onRedo={() => void runner.redo()} /> : undefined}
        search={session ? { text: searchText, onChange: setSearchText, onEnter: jumpToSearch } : undefined}
      />
      <div
        ref={viewportRef}
        data-timeline-viewport=""
        className="relative min-h-0 flex-1 bg-[var(--qv-181C23)]"
        style={
          {
            "--timeline-label-w": `${LABEL_WIDTH}px`,
            clipPath: "inset(-7px 0 0 0)",
            cursor: panning ? "grabbing" : spaceHeld ? "grab" : undefined,
            userSelect: panning ? "none" : undefined,
          } as React.CSSProperties
        }
        onPointerDownCapture={onPointerDownCapture}
        onPointerMove={onPointerMove}
        onPointerLeave={() => setHoveredDay(null)}
      >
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
        <div ref={canvasRef} onScroll={onScroll} className="no-scrollbar absolute inset-x-0 bottom-0 z-[1] overflow-y-auto" style={{ top: HEADER_ROW }}>
          <AppZoneContext.Provider value={appZone}>
            <TrackGeometryContext.Provider value={geometry}>
              <SlotBarContext.Provider value={shared}>
                <div className="relative" style={{ height: index.totalHeight }}>
                  {visiblePeople.map((block) => (
                    <div
                      key={block.assignee.id}
                      className="absolute inset-x-0"
                      style={{ top: block.top, zIndex: gestures.dragPin?.assigneeId === block.assignee.id ? 3 : undefined }}
                    >
                      <AssigneeRow
                        block={block}
                        pxPerDay={pxPerDay}
                        snapMs={snapMs}
                        timeAtX={timeAtX}
                        dragPin={gestures.dragPin?.assigneeId === block.assignee.id ? gestures.dragPin : null}
                        dropTarget={gestures.dropTarget === block.assignee.id}
                        creationGlow={creationGlow}
                        onResize={session ? gestures.onResize : undefined}
                        onResizeEdge={session ? gestures.onResizeEdge : undefined}
                        onGestureStart={gestures.onGestureStart}
                        onGestureEnd={gestures.onGestureEnd}
                        onGestureCancel={gestures.onGestureCancel}
                        onGlueAfter={session ? gestures.onGlueAfter : undefined}
                        onToggleLock={session ? onToggleLock : undefined}
                        onSlotDragMove={gestures.onSlotDragMove}
                        onSlotDragStop={gestures.onSlotDragStop}
                        onSlotDrop={gestures.onSlotDrop}
                        onCreateAt={session ? onCreateAt : undefined}
                        window={stableWin}
                        holidays={holidays}
                        weekendsCount={weekendsCount}
                        plainHolidays={plainHolidays}
                        selectedId={selectedId}
                        dimmed={focusedPresent && focusedId !== block.assignee.id}
                        focused={focusedId === block.assignee.id}
                        onFocusToggle={onFocusToggle}
                        onSelect={onSelect}
                      />
                    </div>
                  ))}
                </div>
              </SlotBarContext.Provider>
              {fillHeight > 0 && (
                <div className="flex" style={{ height: fillHeight }}>
                  <div
                    className="shrink-0 bg-[var(--qv-181C23)]"
                    style={{
                      width: "var(--timeline-label-w)",
                      backgroundImage: `repeating-linear-gradient(to bottom, transparent 0, transparent ${ROW_HEIGHT - 1}px, var(--qv-313949) ${ROW_HEIGHT - 1}px, var(--qv-313949) ${ROW_HEIGHT}px)`,
                    }}
                  />
                  <div className="relative min-w-0 flex-1 overflow-hidden">
                    <ShadingLayer shading={fillShading} />
                  </div>
                </div>
              )}
            </TrackGeometryContext.Provider>
          </AppZoneContext.Provider>
        </div>
        <div className="pointer-events-none absolute bottom-0 right-0 z-[2]" style={{ left: "var(--timeline-label-w)", top: 0 }}>
          {hoveredDay != null && (
            <div
              key={hoveredDay}
              className="absolute inset-y-0"
              style={{
                left: ((hoveredDay - originMs) / DAY_MS) * pxPerDay,
                width: pxPerDay,
                background: "var(--qv-hover-day)",
                animation: "qv-hover-day-fade 1700ms ease-out forwards",
              }}
            />
          )}
          <NowMarker marker={marker} />
        </div>
      </div>
      <ConfirmDialog
        open={question != null}
        message={question?.message}
        onYes={() => {
          question?.answer(true);
          setQuestion(null);
        }}
        onCancel={() => {
          question?.answer(false);
          setQuestion(null);
        }}
      />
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
        />
      )}
      {notice && <NoticeDialog title={notice.title} line={notice.line} onClose={() => setNotice(null)} />}
    </div>
  );
}

/** Keeps the previous value while `same` says nothing changed. */
function useStable<T>(value: T, same: (a: T, b: T) => boolean): T {
  const ref = useRef(value);
  if (!same(ref.current, value)) ref.current = value;
  return ref.current;
}

