// One slot on a row: its label, status badge and marks, and the gestures it
// reports: dragging (its row follows the press), resizing by its edge handles,
// right-click to lock, the Offline menu, a click for details and the glue
// double-click. It holds no timeline state; every change goes to its actions.

import { memo, useEffect, useRef, useState, useSyncExternalStore } from "react";
import { zonedNow } from "../../clock/zonedClock";
import type { Slot } from "../../transport/records";
import { badgeClass, barColourClass, colourFamily, glowShadow, slotLabel, type ColourFamily } from "../../theme/statusStyle";
import "../../theme/statusClasses.css";
import { shortLength } from "../../theme/timeTexts";
import { QUANTUM_MS } from "../layout/constants";
import { isLunchOffline, movableOfflineEdges } from "../layout/offline";
import { isGuarded, isPast, pxToMs, snapDuration, taskIdOf } from "../layout/slotPredicates";
import { BAR_DIMMED, BAR_HOVER_LOOK, BAR_HOVERED_TASK, BAR_LATE, BAR_OPEN, BAR_RESIZE_EDGE } from "../view/barLook";
import { useBarLook, useBarViewStore, type BarActions, type Edge } from "./SlotBarContext";
import { blockContextMenus, contextMenusBlocked } from "./contextMenuBlock";
import { SlotTip, useSlotTip } from "./SlotTip";
import { useTrackGeometry } from "./trackGeometry";
import { useAppZone } from "./appZoneContext";
import { useBarUnderPointer, type PointerReport } from "./pointerRecheck";
import type { BarDragStore } from "../gestures/barDrag";
import "./slotBar.css";

export type { Edge } from "./SlotBarContext";

/** The hover handlers of an Offline bar, which its row raises above the others while hovered. */
export interface RaiseHandlers {
  enter: (slotId: string) => void;
  leave: (slotId: string) => void;
}

/**
 * The bar is its own box on the row: the row writes its place and width (in
 * the pixels of the bars layer) onto it (see barPlaces.ts) and gives its
 * stacking; the scale is read from the track when a gesture needs it. A pan
 * or a zoom changes none of these properties (but `bare`, for the bars it
 * makes too narrow or wide enough for their content), so the memoised bars
 * are not drawn again.
 */
export interface SlotBarProps {
  slot: Slot;
  /** Too narrow for any content at the row's scale (see BARE_BAR_PX). */
  bare: boolean;
  /** Stacking among the row's bars. */
  z: number;
  snapMs: number;
  selected: boolean;
  creationGlowIntensity?: number;
  ghost?: boolean;
  pin?: { x: number; y: number } | null;
  hideLabel?: boolean;
  joins?: { left: boolean; right: boolean };
  missedDays?: string[];
  /** Under a raised Offline bar: faded and passed through. */
  under?: boolean;
  /** The Offline bar the row has raised. */
  raised?: boolean;
  /** An Offline bar's hover handlers (see RaiseHandlers). */
  raise?: RaiseHandlers | null;
  /** One object for the bar's life (the row's), so the memoised bar is not drawn again. */
  actions: BarActions;
  /** The row's drag: while this bar is dragged, how far it has travelled. */
  drag?: BarDragStore;
}

const NO_DRAG = { subscribe: () => () => {}, getState: () => ({ id: null as string | null, dx: 0, dy: 0 }) };

/** The bar's travel while it is the one dragged ("dx,dy"), else "". */
function useDragTravel(store: Pick<BarDragStore, "subscribe" | "getState"> | undefined, id: string): string {
  const s = store ?? NO_DRAG;
  return useSyncExternalStore(s.subscribe, () => {
    const st = s.getState();
    return st.id === id ? `${st.dx},${st.dy}` : "";
  });
}

export const isGhostId = (id: string) => id.endsWith("#ghost");

const HANDLE_HIT_PX = 36;
const HANDLE_ICON_PX = 24;
const REVEAL_MS = 1_000;
const PAST_TIP_TRAVEL_PX = 4;
/** A late or lock mark and the gap after it. */
const MARK_ROOM_PX = 14 + 4;
/** How a body lays out its content: the marks, the label and the badges in a row. */
const CONTENT_BOX = "flex min-w-0 items-center font-manrope";

function LateMark() {
  return (
    <svg width="14" height="14" viewBox="0 0 14 14" role="img" aria-label="Ends after its due date" className="shrink-0">
      <title>Ends after its due date</title>
      <circle cx="7" cy="7" r="6" fill="none" stroke="#FF4D4F" strokeWidth="1.5" />
      <path d="M7 3.8v4M7 10v.2" stroke="#FF4D4F" strokeWidth="1.5" strokeLinecap="round" />
    </svg>
  );
}

function LockMark() {
  return (
    <svg width="14" height="14" viewBox="0 0 14 14" role="img" aria-label="Locked" className="shrink-0">
      <rect x="2.5" y="6" width="9" height="6.5" rx="1.5" fill="none" stroke="var(--qv-9D9FBE)" strokeWidth="1.3" />
      <path d="M4.5 6V4.5a2.5 2.5 0 0 1 5 0V6" fill="none" stroke="var(--qv-9D9FBE)" strokeWidth="1.3" />
    </svg>
  );
}

export function ResizeHandle({
  edge,
  label,
  pressed,
  onPointerDown,
  onDoubleClick,
}: {
  edge: Edge;
  label: string;
  pressed: boolean;
  onPointerDown: (e: React.PointerEvent) => void;
  onDoubleClick?: () => void;
}) {
  const icon = edge === "left" ? "move-l-r" : "sort-horizontal";
  return (
    <button
      type="button"
      data-slot-handle=""
      data-slot-edge={edge}
      aria-label={label}
      title={label}
      className="absolute top-1/2 z-[3] flex cursor-ew-resize items-center justify-center rounded-full"
      style={{
        width: HANDLE_HIT_PX,
        height: HANDLE_HIT_PX,
        [edge]: -HANDLE_HIT_PX / 2,
        transform: "translateY(-50%)",
        background: "var(--qv-212631)",
        border: "1px solid var(--qv-3D4657)",
      }}
      onPointerDown={onPointerDown}
      onClick={(e) => e.stopPropagation()}
      onDoubleClick={(e) => {
        e.stopPropagation();
        onDoubleClick?.();
      }}
    >
      <img src={`/icons/${icon}${pressed ? "-hover" : ""}.svg`} width={HANDLE_ICON_PX} height={HANDLE_ICON_PX} alt="" draggable={false} />
    </button>
  );
}

export const SlotBar = memo(function SlotBar(props: SlotBarProps) {
  const {
    slot,
    bare,
    z,
    selected,
    creationGlowIntensity = 0,
    ghost = isGhostId(slot.id),
    pin = null,
    hideLabel = false,
    joins,
    missedDays,
    actions,
    under = false,
    raised = false,
    raise = null,
  } = props;
  const { select: onSelect, glueAfter: onGlueAfter, toggleLock: onToggleLock, offlineMenu: onOfflineMenu } = actions;
  const shared = useBarViewStore();
  const geometry = useTrackGeometry();
  const appZone = useAppZone();
  const [hovered, setHovered] = useState(false);
  const [near, setNear] = useState<{ left: boolean; right: boolean }>({ left: false, right: false });
  const [revealed, setRevealed] = useState(false);
  const [resizing, setResizing] = useState<Edge | null>(null);
  const revealTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const barRef = useRef<HTMLDivElement | null>(null);
  const tip = useSlotTip();
  const propsRef = useRef(props);
  propsRef.current = props;

  const offline = slot.delta !== "";
  const edges = offline ? movableOfflineEdges(slot) : { left: false, right: true };
  const past = isPast(slot, zonedNow(appZone));
  const draggable = !isGuarded(slot) && !past && !ghost && (!offline || isLunchOffline(slot));
  const travel = useDragTravel(props.drag, slot.id);
  const dragging = travel !== "";

  const task = taskIdOf(slot);
  const look = useBarLook(slot, ghost);
  const dimmed = (look & BAR_DIMMED) !== 0;
  const hoverLook = hovered || (look & BAR_HOVER_LOOK) !== 0;
  const open = (look & BAR_OPEN) !== 0;
  const late = (look & BAR_LATE) !== 0;
  const family = colourFamily(slot, late);
  // The body's look as classes (statusClasses.css): its colours, joined sides, the resize's stroke, the cursor.
  const cursor = offline ? (isLunchOffline(slot) ? "cursor-grab" : "cursor-default") : slot.locked || past ? "cursor-pointer" : "cursor-grab";
  const bodyLook =
    `${barColourClass(family, hoverLook || selected || open)} ${cursor}` +
    (joins?.left ? " qv-join-left" : "") +
    (joins?.right ? " qv-join-right" : "") +
    // Its marks may reach past a narrow bar's end: such a body keeps a clip of its own (slotBar.css).
    (!bare && (late || slot.locked) ? " qv-bar-marked" : "") +
    (resizing ? " qv-bar-resizing" : "");

  const handleAllowed = !slot.locked && !ghost && !dragging && !past;
  const showRight =
    edges.right && handleAllowed && (resizing != null || (look & BAR_RESIZE_EDGE) !== 0 || (hovered && near.right && revealed));
  const showLeft = edges.left && handleAllowed && (resizing != null || (hovered && near.left && revealed));
  const active = showLeft || showRight;
  // Told only when it changes: a row mounts hundreds of bars, and a report
  // from each as it mounts would render the row once more.
  const reportedActive = useRef(false);
  useEffect(() => {
    if (active === reportedActive.current) return;
    reportedActive.current = active;
    propsRef.current.actions.activeChange?.(slot.id, active);
  }, [active, slot.id]);

  // A bar taken away while the pointer is on it (a zoom or pan moved it out
  // of the drawn window) hears no leave: its hover ends with it, or the bars
  // of its task would stay lit and the others dimmed.
  const hoveredRef = useRef(false);
  hoveredRef.current = hovered;
  const leave = useRef(() => {});
  leave.current = () => shared.leaveBar(slot.asanaGid, task);
  useEffect(
    () => () => {
      if (hoveredRef.current) leave.current();
      // Nor does its row hear that its handles went with it.
      if (reportedActive.current) propsRef.current.actions.activeChange?.(propsRef.current.slot.id, false);
    },
    [],
  );

  const enter = () => {
    hoveredRef.current = true;
    setHovered(true);
    if (slot.asanaGid) shared.setGid(slot.asanaGid);
    shared.setGroup(task);
  };

  const cancelReveal = () => {
    if (revealTimer.current) clearTimeout(revealTimer.current);
    revealTimer.current = null;
  };
  useEffect(() => cancelReveal, []);

  const trackNear = (clientX: number) => {
    const el = barRef.current;
    if (!el) return;
    const r = el.getBoundingClientRect();
    const x = clientX - r.left;
    // An Offline handle reaches half its size past the bar, over the free
    // working time beside it: it stays only while the pointer is on the bar
    // itself, so that the pointer in that free time reaches the gap (and its
    // double-click makes a slot) instead of a handle.
    const outside = offline && !resizing && (x < 0 || x > r.width);
    const next = outside ? { left: false, right: false } : { left: edges.left && x <= HANDLE_HIT_PX, right: edges.right && r.width - x <= HANDLE_HIT_PX };
    setNear((n) => (n.left === next.left && n.right === next.right ? n : next));
    if (next.left || next.right) {
      if (!revealTimer.current && !revealed) {
        revealTimer.current = setTimeout(() => {
          revealTimer.current = null;
          setRevealed(true);
        }, REVEAL_MS);
      }
    } else {
      cancelReveal();
      setRevealed(false);
    }
  };

  const pointerLeft = () => {
    hoveredRef.current = false;
    setHovered(false);
    if (!resizing) {
      cancelReveal();
      setRevealed(false);
      setNear({ left: false, right: false });
    }
    shared.leaveBar(slot.asanaGid, task);
  };
  // A bar that moved or appeared under a resting pointer (a drop, a new slot)
  // hears no pointer event: the pointer's last place tells it.
  const pointerReport = useRef<PointerReport | null>(null);
  pointerReport.current = (under, clientX) => {
    if (!under) {
      if (hoveredRef.current) pointerLeft();
      return;
    }
    if (!hoveredRef.current) enter();
    if (!resizing) trackNear(clientX);
  };
  useBarUnderPointer(barRef, pointerReport, `${slot.startAt}|${slot.durationMs}|${dragging}`);

  const startResize = (edge: Edge) => (e: React.PointerEvent) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    e.preventDefault();
    const p = propsRef.current;
    const startX = e.clientX;
    const startLength = slot.durationMs;
    const edgeInstant = Date.parse(edge === "right" ? slot.endAt : slot.startAt);
    setResizing(edge);
    p.actions.gestureStart?.(slot.id);

    const move = (ev: PointerEvent) => {
      const q = propsRef.current;
      const shift = pxToMs(ev.clientX - startX, geometry.pxPerDay);
      const step = q.snapMs > 0 ? q.snapMs : QUANTUM_MS;
      if (offline && q.actions.resizeEdge) {
        const target = Math.round((edgeInstant + shift) / step) * step;
        const message = q.actions.resizeEdge(slot.id, edge, target);
        if (message) tip.show(message);
        return;
      }
      const wanted = startLength + shift;
      const length = offline ? Math.max(0, Math.round(wanted / step) * step) : Math.max(QUANTUM_MS, snapDuration(wanted, step));
      q.actions.resize?.(slot.id, length, ev.clientX, startX);
    };
    const finish = () => {
      // The click that follows the release must not open the details.
      const swallow = (ev: MouseEvent) => ev.stopPropagation();
      window.addEventListener("click", swallow, true);
      setTimeout(() => window.removeEventListener("click", swallow, true), 0);
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointerdown", press, true);
      window.removeEventListener("contextmenu", menu, true);
      setResizing(null);
    };
    const up = (ev: PointerEvent) => {
      if (ev.button !== 0) return;
      finish();
      propsRef.current.actions.gestureEnd?.();
    };
    const cancel = (ev: Event) => {
      ev.preventDefault();
      ev.stopPropagation();
      finish();
      blockContextMenus(800);
      const q = propsRef.current.actions;
      (q.gestureCancel ?? q.gestureEnd)?.();
    };
    const press = (ev: PointerEvent) => {
      if (ev.button === 2) cancel(ev);
    };
    const menu = (ev: MouseEvent) => cancel(ev);
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointerdown", press, true);
    window.addEventListener("contextmenu", menu, true);
  };

  const onContextMenu = (e: React.MouseEvent) => {
    if (contextMenusBlocked()) {
      e.preventDefault();
      e.stopPropagation();
      return;
    }
    if (offline && onOfflineMenu && !ghost) {
      e.preventDefault();
      e.stopPropagation();
      const r = e.currentTarget.getBoundingClientRect();
      const fraction = r.width > 0 ? Math.min(1, Math.max(0, (e.clientX - r.left) / r.width)) : 0;
      onOfflineMenu(slot, e.clientX, e.clientY, Date.parse(slot.startAt) + fraction * slot.durationMs);
      return;
    }
    if (!onToggleLock || ghost || slot.status === "done" || offline) {
      e.preventDefault();
      return;
    }
    e.preventDefault();
    e.stopPropagation();
    onToggleLock(slot);
  };

  // A press on a past bar that drifts says why nothing moves.
  const watchPast = (e: React.PointerEvent) => {
    if (e.button !== 0 || !past || ghost) return;
    const x0 = e.clientX;
    const y0 = e.clientY;
    let told = false;
    const move = (ev: PointerEvent) => {
      if (!told && Math.hypot(ev.clientX - x0, ev.clientY - y0) >= PAST_TIP_TRAVEL_PX) {
        told = true;
        tip.show("You can't change the past");
      }
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  const tipState = tip.state ?? (resizing ? { text: shortLength(slot.durationMs), fade: false, serial: slot.durationMs } : null);
  const label = offline ? (hideLabel ? "" : "Offline") : slot.status === "reserved" ? slot.title.trim() || "Free description" : slot.title;
  const lockTip =
    onToggleLock && slot.status !== "done" && !offline ? (slot.locked ? "Right-click to unlock" : "Right-click to lock") : undefined;

  // The bar is its own body (clipping its content) but while a handle shows,
  // which must reach out past its edge: then the body is a child of its own.
  // So at rest each bar is one element with its content; a bar too narrow
  // for content, one element.
  const ownBody = bare || !active;
  const content = bare ? null : (
    <BarContent slot={slot} family={family} label={label} late={late} offline={offline} missedDays={missedDays} />
  );

  const [dx, dy] = dragging ? travel.split(",").map(Number) : [0, 0];
  const transform = dragging && pin ? `translate3d(${pin.x}px, ${pin.y}px, 0)` : dragging ? `translate3d(${dx}px, ${dy}px, 0)` : undefined;

  return (
    <div
      ref={barRef}
      aria-roledescription={draggable ? "slot" : undefined}
      data-draggable={draggable ? "" : undefined}
      data-slot-bar=""
      data-slot-id={slot.id}
      data-slot-active={active ? "" : undefined}
      // The dimming is the style sheet's (barDimming.css): a hovered split task dims
      // every bar but its own and the ghosts through the bars' container.
      data-dimmed={dimmed ? "" : undefined}
      data-hovered-task={(look & BAR_HOVERED_TASK) !== 0 ? "" : undefined}
      data-ghost={ghost ? "" : undefined}
      // The row's glide (useBarShift) and its tests find the bar's place by this.
      data-bar-box={slot.id}
      data-raise-id={raised ? slot.id : undefined}
      // A bare bar shows no label: its title is its tooltip (before the lock hint).
      title={bare && label ? (lockTip ? `${label}\n${lockTip}` : label) : lockTip}
      aria-label={bare ? label || undefined : undefined}
      className={ownBody ? `qv-slot-bar qv-bar-body box-border ${bare ? "qv-bar-bare" : CONTENT_BOX} ${bodyLook}` : "qv-slot-bar"}
      style={{
        // Dragged above all of the row; an open bar's outline above its neighbours.
        zIndex: dragging ? 5 : open ? Math.max(z, 2) : z,
        transform,
        boxShadow: glowShadow(creationGlowIntensity),
        pointerEvents: ghost || under ? "none" : undefined,
        // A filter, not the opacity, so that it fades on top of the bar's own dimming.
        filter: under ? "opacity(0.4)" : undefined,
        outline: open ? "1px solid var(--qv-cap-pending-hover)" : undefined,
        outlineOffset: open ? 4 : undefined,
        // A layer of its own while it follows the pointer: its moves repaint nothing beneath it.
        willChange: dragging ? "transform" : undefined,
      }}
      onPointerDown={watchPast}
      onPointerEnter={() => {
        enter();
        raise?.enter(slot.id);
      }}
      onPointerMove={(e) => {
        // A bar drawn anew under a resting pointer (after a drop, or a new
        // slot made where the pointer is) hears no enter: its first move
        // under the pointer stands for it, so the handles show at once.
        if (!hoveredRef.current) enter();
        if (e.buttons === 0 || resizing) trackNear(e.clientX);
      }}
      onPointerLeave={() => {
        pointerLeft();
        raise?.leave(slot.id);
      }}
      onClick={(e) => {
        if (!resizing && !offline) onSelect?.(slot, e.currentTarget.getBoundingClientRect());
      }}
      onDoubleClick={(e) => {
        if (!past || !onGlueAfter) return;
        const r = e.currentTarget.getBoundingClientRect();
        if (r.right - e.clientX <= HANDLE_HIT_PX) onGlueAfter(slot.id);
      }}
      onContextMenu={onContextMenu}
    >
      {!bare &&
        (ownBody ? (
          content
        ) : (
          <div className={`qv-bar-body${showRight ? " qv-bar-handle-right" : ""} box-border ${CONTENT_BOX} ${bodyLook}`}>{content}</div>
        ))}
      {showLeft && <ResizeHandle edge="left" label="Resize Offline" pressed={resizing === "left"} onPointerDown={startResize("left")} />}
      {showRight && (
        <ResizeHandle
          edge="right"
          label={offline ? "Resize Offline" : "Resize duration (double click: pull the next slots up to this one)"}
          pressed={resizing === "right"}
          onPointerDown={startResize("right")}
          onDoubleClick={offline ? undefined : () => onGlueAfter?.(slot.id)}
        />
      )}
      {/* Mounted only while it shows: a row mounts hundreds of bars, few ever show a tip. */}
      {tipState && <SlotTip anchor={barRef} state={tipState} />}
    </div>
  );
});

/** The label, status badge and marks: what a bar shows inside its body when there is room. */
function BarContent({
  slot,
  family,
  label,
  late,
  offline,
  missedDays,
}: {
  slot: Slot;
  family: ColourFamily;
  label: string;
  late: boolean;
  offline: boolean;
  missedDays?: string[];
}) {
  // The marks keep their room beside the label, so the label never wraps
  // away from them (see `.qv-bar-label`).
  const marks = (late ? 1 : 0) + (slot.locked ? 1 : 0);
  return (
    <>
      {late && <LateMark />}
      {slot.locked && <LockMark />}
      <span
        className="qv-bar-label truncate text-[16px] leading-5 font-normal"
        // A narrow bar cuts its title: the whole of it is the label's tooltip.
        title={label || undefined}
        style={{
          color: offline ? "var(--qv-cap-delta-text)" : "var(--qv-FFFFFF)",
          maxWidth: marks > 0 ? `calc(100% - ${marks * MARK_ROOM_PX}px)` : undefined,
        }}
      >
        {label}
      </span>
      {!offline && (
        <span className={`qv-bar-badge ${badgeClass(family)}`}>
          {slotLabel(slot)}
        </span>
      )}
      {missedDays && missedDays.length > 0 && (
        <span className={`qv-bar-badge ${badgeClass("late")}`} title={`Overdue: missed on ${missedDays.join(", ")}`}>
          Missed ×{missedDays.length}
        </span>
      )}
    </>
  );
}
