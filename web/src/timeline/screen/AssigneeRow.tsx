// One person: the label column and one 80 px sub-row per row of theirs.
// Each sub-row follows a press on one of its bars as a drag (Alt: a copy),
// and has a gap adder that proposes a new slot in an empty stretch.

import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { Assignee, Slot, TeamHolidays } from "../../transport/records";
import { PersonAvatar } from "../../ui/PersonAvatar";
import { PersonMenuSlot } from "../../people/PersonMenuSlot";
import { dayOffSpans, isTeamHoliday, holidayTitle } from "../axis/holidays";
import { dayStartOf, type Calendar } from "../layout/calendar";
import { DAY_MS } from "../layout/constants";
import { isOffline, msToPx, spanOf } from "../layout/slotPredicates";
import { ROW_HEIGHT, slotsInWindow, type PersonBlock, type TrainIndex, type TreePlace } from "../view/rowIndex";
import type { DrawWindow } from "../view/viewMath";
import { BarDragStore, followBarPress, type BarDragReport } from "../gestures/barDrag";
import { blockContextMenus } from "./contextMenuBlock";
import { GapAdder } from "./GapAdder";
import { LocalClock } from "./LocalClock";
import { LocalTimeBadge } from "./LocalTimeBadge";
import { hiddenOfflineLabels } from "./offlineLabels";
import { rowMarks, type SlotMarks } from "./rowMarks";
import { TreeToggle } from "./TreeToggle";
import { RowLaidContext, usePanLayer } from "./trackGeometry";
import { isGhostId, SlotBar, type RaiseHandlers } from "./SlotBar";
import { useBarShift } from "./useBarShift";
import { barPlaces, isBare, placeBarBoxes } from "./barPlaces";
import { useLayerDimming } from "./useLayerDimming";
import { useBarViewStore, type BarActions } from "./SlotBarContext";
import type { TimeSpan } from "./useRowRelay";

/**
 * Everything a row and its bars report, as one object the screen makes once
 * per session: the bars' actions and the row's own (drag, new slot, focus).
 */
export interface RowActions extends BarActions {
  dragMove?: (slotId: string, x: number, y: number, left: number, copy: boolean) => void;
  /** A press on a draggable bar, before it has moved far enough to drag. */
  dragPress?: (slotId: string) => void;
  dragStop?: () => void;
  drop?: (slotId: string) => void;
  createAt?: (trainId: string, start: number, length: number) => void;
  focusToggle: (personId: string) => void;
  /** Opens or closes the branch of a lead's reports. */
  toggleBranch?: (personId: string) => void;
  /** A press on the label column outside its controls: may start dragging the person. */
  personPress?: (personId: string, press: PointerEvent) => void;
  /** Instant under a client x on the track. */
  timeAtX: (clientX: number) => number | null;
}

export interface AssigneeRowProps {
  actions: RowActions;
  /** The calendar the row is laid with: its person's day starts move the shading. */
  calendar: Calendar;
  block: PersonBlock;
  pxPerDay: number;
  snapMs: number;
  window: DrawWindow;
  holidays: TeamHolidays;
  weekendsCount: boolean;
  /** More than a week in view: holidays are drawn flat. */
  plainHolidays: boolean;
  selectedId: string | null;
  dimmed: boolean;
  focused: boolean;
  /** Drawn ahead of its bars and shading, which come in a later slice (see useRowRelay). */
  barsPending?: boolean;
  /** Only the bars meeting this span are mounted yet; the window's others come in later slices. */
  reach?: TimeSpan;
  dragPin?: { slotId: string; x: number; y: number } | null;
  dropTarget?: boolean;
  creationGlow?: { slotId: string; intensity: number } | null;
}

/** Who holds the bars' hover look while a bar is pressed or dragged (see BarViewStore.holdHover). */
const PRESS_HOLD = "drag";

const INTERACTIVE = 'button, a, input, textarea, select, [role="menu"], [role="menuitem"]';

export const AssigneeRow = memo(function AssigneeRow(props: AssigneeRowProps) {
  const { block, focused, dimmed, dropTarget = false } = props;
  const a = block.assignee;
  // The layout this row is drawn at: its layers are placed from it.
  const laid = useMemo(() => ({ base: props.window.base, pxPerDay: props.pxPerDay }), [props.window.base, props.pxPerDay]);
  return (
    <RowLaidContext.Provider value={laid}>
      <div
        data-assignee-row={a.id}
        data-dimmed={dimmed ? "" : undefined}
        data-focused={focused ? "" : undefined}
        className="flex"
        style={{
          height: block.height,
          opacity: dimmed ? 0.3 : 1,
          transition: "opacity 150ms ease-out",
          boxShadow: focused ? "inset 0 1px 0 var(--qv-grid-day), inset 0 -1px 0 var(--qv-grid-day)" : undefined,
        }}
      >
        <RowLabel
          assignee={a}
          focused={focused}
          tree={block.tree}
          onFocusToggle={props.actions.focusToggle}
          onToggleBranch={props.actions.toggleBranch}
          onPress={props.actions.personPress}
        />
        <div
          data-row-track=""
          className="relative min-w-0 flex-1"
          // Clipped across (as the clip path draws it): the moved and stretched
          // layers then never widen what the rows' scroller holds, which would
          // make it paint all its rows again on every frame of a pan or zoom.
          // Open up and down, so that a dragged bar can leave the row: each
          // sub-row shuts itself to its height but while it is dragged from
          // (see Train), which paints that one sub-row again as a drag starts.
          style={{ clipPath: "inset(-200vh 0 -200vh 0)", overflowX: "clip" }}
        >
          {block.trains.map((train, i) => (
            <Train key={train.id} train={train} personId={a.id} first={i === 0} {...props} />
          ))}
          {dropTarget && (
            <div
              className="pointer-events-none absolute inset-0 z-[4]"
              style={{ background: "rgba(0,164,157,0.08)", boxShadow: "inset 0 0 0 1px rgba(0,199,190,0.6)" }}
            />
          )}
        </div>
      </div>
    </RowLaidContext.Provider>
  );
});

/** Left padding of the label column: 20 px plus 16 per level inside a department. */
const indentOf = (depth: number) => (depth > 0 ? 20 + 16 * (depth - 1) : 16);

/** The label column: avatar with the zone's flag, name, local clock and role. Kept apart so that a zoom or pan does not redraw it. */
const RowLabel = memo(function RowLabel({
  assignee: a,
  focused,
  tree,
  onFocusToggle,
  onToggleBranch,
  onPress,
}: {
  assignee: Assignee;
  focused: boolean;
  tree: TreePlace;
  onFocusToggle: (personId: string) => void;
  onToggleBranch?: (personId: string) => void;
  onPress?: (personId: string, press: PointerEvent) => void;
}) {
  const press = useRef<{ x: number; y: number } | null>(null);
  return (
    <div
      data-row-drag=""
      className="relative flex shrink-0 select-none items-start gap-3 bg-[var(--qv-181C23)] pr-4 pt-5 font-manrope"
      style={{ width: "var(--timeline-label-w, 312px)", paddingLeft: indentOf(tree.depth) }}
      onPointerDown={(e) => {
        const onControl = (e.target as Element).closest(INTERACTIVE) != null;
        press.current = onControl ? null : { x: e.clientX, y: e.clientY };
        if (!onControl) onPress?.(a.id, e.nativeEvent);
      }}
      onClick={(e) => {
        const p = press.current;
        if (p && Math.hypot(e.clientX - p.x, e.clientY - p.y) <= 4) onFocusToggle(a.id);
      }}
    >
      {focused && <div className="absolute inset-y-0 left-0 w-1 bg-[#00A49D]" />}
      {tree.depth > 0 && (
        <div className="-mr-1 flex h-10 w-4 shrink-0 items-center">
          {tree.hasReports && onToggleBranch && (
            <TreeToggle open={!tree.collapsed} label={a.name} onToggle={() => onToggleBranch(a.id)} />
          )}
        </div>
      )}
      <div className="relative shrink-0">
        <PersonAvatar name={a.name} src={a.avatarUrl || undefined} color={a.avatarColor} size="lg" />
        <LocalTimeBadge zone={a.timeZone.trim()} />
      </div>
      <div className="flex min-w-0 flex-col">
        <div className="flex min-w-0 items-baseline gap-1 text-[16px] leading-6 text-[var(--qv-FFFFFF)]">
          <span className="truncate">{a.name}</span>
          <LocalClock zone={a.timeZone} />
          {tree.noLead && (
            <span
              data-no-lead=""
              role="img"
              aria-label="No team lead"
              title="No team lead — choose one in the menu: Move to"
              className="h-2 w-2 shrink-0 self-center rounded-full bg-[#FFC247]"
            />
          )}
        </div>
        {a.role.trim() !== "" && (
          <div data-row-subtitle="" className="truncate text-[14px] leading-5 text-[var(--qv-9D9FBE)]">
            {a.role.trim()}
          </div>
        )}
      </div>
      <PersonMenuSlot assignee={a} />
    </div>
  );
});

function Train(props: AssigneeRowProps & { train: TrainIndex; personId: string; first: boolean }) {
  const { train, personId, first, pxPerDay, window: win, holidays, weekendsCount, plainHolidays, selectedId, actions } = props;
  const propsRef = useRef(props);
  propsRef.current = props;
  const always = useMemo(() => new Set(selectedId ? [selectedId] : []), [selectedId]);
  const pending = props.barsPending === true;
  // Until the row's bars out of sight come (see `reach`), the bars it has
  // mounted stay: taken away now, they would only be mounted again.
  const mounted = useRef<ReadonlySet<string>>(new Set());
  const reachFrom = props.reach?.from;
  const reachTo = props.reach?.to;
  const slots = useMemo(() => {
    if (pending) return [];
    const all = slotsInWindow(train, win.from, win.to, always);
    if (reachFrom == null || reachTo == null) return all;
    const inReach = new Set(slotsInWindow(train, reachFrom, reachTo, always).map((s) => s.id));
    return all.filter((s) => inReach.has(s.id) || mounted.current.has(s.id));
    // `mounted` is read as of this layout's first render, on purpose.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pending, train, win.from, win.to, always, reachFrom, reachTo]);
  useLayoutEffect(() => {
    mounted.current = new Set(slots.map((s) => s.id));
  }, [slots]);
  const places = useMemo(() => barPlaces(slots, win.base, pxPerDay), [slots, win.base, pxPerDay]);
  const lefts = useMemo(() => new Map([...places].map(([id, p]) => [id, p.left])), [places]);
  // A scale under the shading's least: none drawn while the row waits for its bars.
  const shading = usePersonShading(props.calendar, personId, win, pending ? 0 : pxPerDay, holidays, weekendsCount, plainHolidays);
  const [dragStore] = useState(() => new BarDragStore());
  const trackRef = useRef<HTMLDivElement>(null);
  const [dragging, setDragging] = useState(false);
  const [raiseId, setRaiseId] = useState<string | null>(null);
  const [activeId, setActiveId] = useState<string | null>(null);
  const gestureOn = useRef<string | null>(null);
  const drag = useRef<{ id: string; copy: boolean; x: number; y: number; left: number; cleanup: () => void } | null>(null);

  const trainRef = useRef(train);
  trainRef.current = train;
  const [announcement, setAnnouncement] = useState("");
  const titleOf = (id: string) => {
    const s = trainRef.current.slots.find((x) => x.id === id);
    return s ? (s.delta ? "Offline" : s.title || "slot") : "slot";
  };

  const setMark = (on: boolean) => setDragging(on);
  const barView = useBarViewStore();
  const stopWatching = () => {
    drag.current?.cleanup();
    drag.current = null;
    document.documentElement.classList.remove("qv-copying");
  };
  useEffect(() => stopWatching, []);

  const onDragStart = (id: string, activator: PointerEvent) => {
    setMark(true);
    setAnnouncement(`Picked up ${titleOf(id)}.`);
    const report = () => {
      const d = drag.current;
      if (d) propsRef.current.actions.dragMove?.(d.id, d.x, d.y, d.left, d.copy);
    };
    const follow = (ev: KeyboardEvent | PointerEvent, byKey: boolean) => {
      const d = drag.current;
      if (!d || d.copy === ev.altKey) return;
      d.copy = ev.altKey;
      document.documentElement.classList.toggle("qv-copying", d.copy);
      if (byKey) report();
    };
    const key = (ev: KeyboardEvent) => follow(ev, true);
    const move = (ev: PointerEvent) => follow(ev, false);
    const right = (ev: PointerEvent) => {
      if (ev.button !== 2) return;
      ev.preventDefault();
      ev.stopPropagation();
      blockContextMenus(800);
      document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", code: "Escape", bubbles: true }));
    };
    window.addEventListener("keydown", key, true);
    window.addEventListener("keyup", key, true);
    window.addEventListener("pointermove", move, true);
    window.addEventListener("pointerdown", right, true);
    const copy = !!activator?.altKey;
    document.documentElement.classList.toggle("qv-copying", copy);
    drag.current = {
      id,
      copy,
      x: activator?.clientX ?? 0,
      y: activator?.clientY ?? 0,
      left: activator?.clientX ?? 0,
      cleanup: () => {
        window.removeEventListener("keydown", key, true);
        window.removeEventListener("keyup", key, true);
        window.removeEventListener("pointermove", move, true);
        window.removeEventListener("pointerdown", right, true);
      },
    };
  };
  const onDragMove = (delta: { x: number; y: number }, left: number, activator: PointerEvent) => {
    const d = drag.current;
    if (!d) return;
    d.x = activator.clientX + delta.x;
    d.y = activator.clientY + delta.y;
    d.left = left;
    propsRef.current.actions.dragMove?.(d.id, d.x, d.y, d.left, d.copy);
  };
  const onDragCancel = () => {
    const id = drag.current?.id;
    if (id) setAnnouncement(`Moving ${titleOf(id)} was cancelled.`);
    stopWatching();
    setMark(false);
    propsRef.current.actions.dragStop?.();
  };
  const onDragEnd = () => {
    const id = drag.current?.id;
    if (id) setAnnouncement(`Dropped ${titleOf(id)}.`);
    setMark(false);
    stopWatching();
    if (id) propsRef.current.actions.drop?.(id);
    propsRef.current.actions.dragStop?.();
  };

  // Offline bars lie under the others; the hovered one comes up so its handles can be reached.
  const raised = raiseId ? train.slots.find((s) => s.id === raiseId) : undefined;
  const raisedSpan = raised ? spanOf(raised) : null;
  const gestureStart = useCallback((id: string) => {
    gestureOn.current = id;
    propsRef.current.actions.gestureStart?.(id);
  }, []);
  const gestureDone = useCallback((cancel: boolean) => {
    const id = gestureOn.current;
    gestureOn.current = null;
    const p = propsRef.current.actions;
    if (cancel) (p.gestureCancel ?? p.gestureEnd)?.();
    else p.gestureEnd?.();
    if (id && ![...document.querySelectorAll<HTMLElement>("[data-slot-id]:hover")].some((el) => el.dataset.slotId === id)) {
      setRaiseId((r) => (r === id ? null : r));
    }
  }, []);
  const gestureEnd = useCallback(() => gestureDone(false), [gestureDone]);
  const gestureCancel = useCallback(() => gestureDone(true), [gestureDone]);
  const onActiveChange = useCallback((id: string, on: boolean) => setActiveId((a) => (on ? id : a === id ? null : a)), []);
  // The bars' one actions object: the screen's, with the row's own gesture bookkeeping.
  const barActions: BarActions = useMemo(
    () => ({
      select: actions.select,
      resize: actions.resize,
      resizeEdge: actions.resizeEdge,
      glueAfter: actions.glueAfter,
      toggleLock: actions.toggleLock,
      offlineMenu: actions.offlineMenu,
      gestureStart,
      gestureEnd,
      gestureCancel,
      activeChange: onActiveChange,
    }),
    [actions, gestureStart, gestureEnd, gestureCancel, onActiveChange],
  );

  // One report object for the row's life: the press handler reads the latest handlers through it.
  const handlers = useRef({ onDragStart, onDragMove, onDragEnd, onDragCancel });
  handlers.current = { onDragStart, onDragMove, onDragEnd, onDragCancel };
  const [dragReport] = useState<BarDragReport>(() => ({
    start: (id, activator) => handlers.current.onDragStart(id, activator),
    move: (_id, delta, left, activator) => handlers.current.onDragMove(delta, left, activator),
    end: () => handlers.current.onDragEnd(),
    cancel: () => handlers.current.onDragCancel(),
    // Taken at the press (below), let go once the press ends, after the drop.
    released: () => barView.holdHover(false, PRESS_HOLD),
  }));

  // One layer for the row's track (its shading and bars), moved by the pan
  // without painting again; a holiday picture, fixed to the viewport, needs
  // a layer of its own placed by `left` (see ShadingLayer).
  const trackLayer = usePanLayer<HTMLDivElement>("transform");
  const fixedPicture = hasFixedPicture(shading);
  const barsEl = useRef<HTMLDivElement | null>(null);
  // Before the glides below, which start from the places written here. While
  // only the bars in reach are laid, those placed at an older scale and out
  // of it keep their places (see placeNow).
  const reachPx = reachFrom == null || reachTo == null ? null : { from: msToPx(reachFrom - win.base, pxPerDay), to: msToPx(reachTo - win.base, pxPerDay) };
  const reachPxFrom = reachPx?.from;
  const reachPxTo = reachPx?.to;
  useLayoutEffect(
    () =>
      placeBarBoxes(
        barsEl.current,
        places,
        { base: win.base, pxPerDay },
        reachPxFrom == null || reachPxTo == null ? null : { from: reachPxFrom, to: reachPxTo },
      ),
    [places, win.base, pxPerDay, reachPxFrom, reachPxTo],
  );
  // While a drag is over the row, bars the preview moves glide to their places.
  useBarShift(barsEl, dragging || props.dragPin != null, lefts);
  useLayerDimming(barView, barsEl, slots);
  const marksOf = useSlotMarks(train);
  const hiddenLabels = useHiddenOfflineLabels(train);
  // The offline bars' hover raises them; one handler object for the row's life keeps the boxes memoised.
  const [raise] = useState<RaiseHandlers>(() => ({
    enter: (id) => setRaiseId(id),
    leave: (id) => {
      if (gestureOn.current !== id) setRaiseId((r) => (r === id ? null : r));
    },
  }));
  return (
    <div
      ref={trackRef}
      // Open while dragged from: its bars then clip their own content (slotBar.css).
      data-train-open={dragging ? "" : undefined}
      className="relative border-b border-[var(--qv-grid-day)]"
      style={{
        height: ROW_HEIGHT,
        borderTop: first ? undefined : "1px solid var(--qv-313949)",
        // Shut to its own height but while one of its bars is dragged (which
        // may leave the row): the browser then looks among this row's bars
        // for what is under the pointer only when the pointer is over the
        // row. Open, each of the pointer's moves looks through every bar
        // drawn, thousands at a wide zoom, several times a move.
        overflow: dragging ? undefined : "clip",
      }}
    >
      <div
        className="contents"
        onPointerDown={(e) => {
          if (!followBarPress(e.nativeEvent, dragReport, dragStore)) return;
          // The hover's look is held from the press, not from the drag's start:
          // a narrow bar is left before the pointer has travelled far enough
          // to drag it, and the dimming of a split task's hover would fade
          // out (every bar of the row at once) just as the drag begins.
          barView.holdHover(true, PRESS_HOLD);
          const id = (e.target as Element).closest<HTMLElement>("[data-slot-bar]")?.dataset.slotId;
          if (id) propsRef.current.actions.dragPress?.(id);
        }}
      >
          <GapAdder
            slots={train.slots}
            timeAtX={actions.timeAtX}
            base={win.base}
            pxPerDay={pxPerDay}
            disabled={dragging || !actions.createAt}
            onCreate={(start, length) => propsRef.current.actions.createAt?.(train.id, start, length)}
          >
            {fixedPicture && <ShadingLayer shading={shading} />}
            <div ref={trackLayer} className="absolute inset-y-0 left-0" style={{ width: 0, willChange: "transform" }}>
              <LayerExtent from={msToPx(win.from - win.base, pxPerDay)} to={msToPx(win.to - win.base, pxPerDay)} />
              {!fixedPicture && <ShadingBoxes shading={shading} />}
              {/* The bars as one group: the hover's dimming fades it as one (barDimming.css). */}
              <div ref={barsEl} data-bars-layer="" className="absolute inset-y-0 left-0" style={{ width: 0 }}>
              {slots.map((slot) => {
                const offline = isOffline(slot);
                const [a, b] = spanOf(slot);
                const under = !offline && raisedSpan != null && a < raisedSpan[1] && b > raisedSpan[0];
                const pinned = props.dragPin?.slotId === slot.id;
                const marks = marksOf(slot);
                const z = pinned ? 5 : slot.id === activeId ? 4 : slot.id === raiseId ? 3 : offline ? 0 : 1;
                return (
                  <SlotBar
                    key={slot.id}
                    slot={slot}
                    bare={isBare(places.get(slot.id)!)}
                    z={z}
                    under={under}
                    raised={slot.id === raiseId}
                    raise={offline ? raise : null}
                    joins={marks.joins}
                    hideLabel={hiddenLabels.has(slot.id)}
                    missedDays={marks.missedDays}
                    snapMs={props.snapMs}
                    selected={slot.id === selectedId}
                    ghost={isGhostId(slot.id)}
                    pin={pinned ? props.dragPin! : null}
                    creationGlowIntensity={props.creationGlow?.slotId === slot.id ? props.creationGlow.intensity : 0}
                    actions={barActions}
                    drag={dragStore}
                  />
                );
              })}
              </div>
            </div>
          </GapAdder>
      </div>
      <div role="status" aria-live="assertive" aria-atomic="true" className="sr-only">
        {announcement}
      </div>
    </div>
  );
}

/**
 * The marks of each slot of a row, read once per row content and handed out
 * as the same objects on every render, so that a zoom or pan does not redo
 * them and the memoised bars see unchanged properties. A drag's view of a row
 * keeps the fixed slots the marks are read from: it shares the row's marks.
 */
const marksByTrain = new WeakMap<TrainIndex, (slot: Slot) => SlotMarks>();
function useSlotMarks(train: TrainIndex): (slot: Slot) => SlotMarks {
  const owner = train.marksFrom ?? train;
  let marks = marksByTrain.get(owner);
  if (!marks) marksByTrain.set(owner, (marks = rowMarks(owner.slots)));
  return marks;
}

/** The Offline bars of a row that leave their label to the bar they join, once per row content. */
const hiddenLabelsByTrain = new WeakMap<TrainIndex, ReadonlySet<string>>();
function useHiddenOfflineLabels(train: TrainIndex): ReadonlySet<string> {
  let hidden = hiddenLabelsByTrain.get(train);
  if (!hidden) hiddenLabelsByTrain.set(train, (hidden = hiddenOfflineLabels(train.slots)));
  return hidden;
}

/** A holiday picture is drawn fixed to the viewport: a layer moved by a transform would carry it along. */
export const hasFixedPicture = (shading: readonly ShadeBox[]) => shading.some((s) => s.look.backgroundAttachment === "fixed");

/**
 * Spans the drawn window of a row's layer, painting nothing anyone sees (a
 * gradient from transparent to transparent; see slotBar.css). The browser
 * puts a layer's far-apart pieces (two weekends, a bar between) into
 * layers of their own unless something painted first spans them; each layer
 * more makes every frame that moves a bar dearer to lay out into layers.
 */
function LayerExtent({ from, to }: { from: number; to: number }) {
  return <div className="qv-layer-extent" style={{ left: from, width: Math.max(0, to - from) }} />;
}

/** The boxes of weekends and holidays, placed from the layer's origin. */
function ShadingBoxes({ shading }: { shading: readonly ShadeBox[] }) {
  return shading.map((s) => <div key={s.key} title={s.title} className="absolute inset-y-0" style={{ left: s.left, width: s.width, ...s.look }} />);
}

/** Weekends and holidays of a sub-row or of the area below the rows, as a layer of their own. */
export function ShadingLayer({ shading }: { shading: readonly ShadeBox[] }) {
  // With a holiday picture in view the layer is placed by `left`, not a
  // transform, so that the picture stays fixed to the viewport; otherwise a
  // transform moves it without layout.
  const fixedPicture = hasFixedPicture(shading);
  const layer = usePanLayer<HTMLDivElement>(fixedPicture ? "left" : "transform");
  return (
    // A layer of its own, as the bars': a pan or zoom moves it without painting the rows again.
    <div ref={layer} className="absolute inset-y-0" style={{ width: 0, willChange: fixedPicture ? undefined : "transform" }}>
      <ShadingBoxes shading={shading} />
    </div>
  );
}

export interface ShadeBox {
  key: string;
  left: number;
  width: number;
  title: string;
  look: React.CSSProperties;
}

export function shadeLook(kind: "weekend" | "holiday", plain: boolean): React.CSSProperties {
  if (kind === "weekend") return { background: "var(--qv-cap-delta-fill)" };
  if (plain) return { background: "var(--qv-0F1217)" };
  return {
    backgroundImage: "url(/brand/holiday-bg.jpg)",
    backgroundSize: "cover",
    backgroundPosition: "center",
    backgroundAttachment: "fixed",
    opacity: "var(--qv-day-off-opacity)" as unknown as number,
    backgroundColor: "var(--qv-0F1217)",
  };
}

/** Weekends and holidays of the window, moved to the person's working days. */
function usePersonShading(
  cal: Calendar,
  personId: string | null,
  win: DrawWindow,
  pxPerDay: number,
  holidays: TeamHolidays,
  weekendsCount: boolean,
  plain: boolean,
): ShadeBox[] {
  return useMemo(() => {
    if (pxPerDay < 2) return [];
    const spans = dayOffSpans(win.from, win.to, (d) => holidayTitle(holidays, d), weekendsCount);
    const out: ShadeBox[] = [];
    for (const s of spans) {
      if (personId && s.kind === "holiday" && !isTeamHoliday(holidays, personId, s.startMs)) continue;
      const s1 = personId ? dayStartOf(cal, personId, s.startMs) : s.startMs;
      const s2 = personId ? dayStartOf(cal, personId, s.endMs) : s.endMs;
      out.push({
        key: `${s.kind}${s.startMs}`,
        left: msToPx(s1 - win.base, pxPerDay),
        width: Math.max(0, ((s2 - s1) / DAY_MS) * pxPerDay),
        title: s.title,
        look: shadeLook(s.kind, plain),
      });
    }
    return out;
  }, [cal, personId, win.from, win.to, win.base, pxPerDay, holidays, weekendsCount, plain]);
}

export { usePersonShading };
