// One slot on a row: its label, status badge and marks, and the gestures it
// reports: dragging (its row follows the press), resizing by its edge handles,
// right-click to lock, the Offline menu, a click for details and the glue
// double-click. It holds no timeline state; every change goes to its actions.
// What it allows and shows is decided in bar/barRules.ts; its parts are
// drawn by the components of bar/.

import { memo, useRef } from "react";
import { zonedNow } from "../../clock/zonedClock";
import type { Slot } from "../../transport/records";
import { colourFamily, glowShadow } from "../../theme/statusStyle";
import "../../theme/statusClasses.css";
import { shortLength } from "../../theme/timeTexts";
import { taskIdOf } from "../layout/slotPredicates";
import { BAR_DIMMED, BAR_HOVER_LOOK, BAR_HOVERED_TASK, BAR_LATE, BAR_OPEN, BAR_RESIZE_EDGE } from "../view/barLook";
import { useBarLook, useBarViewStore, type BarActions } from "./SlotBarContext";
import { contextMenusBlocked } from "./contextMenuBlock";
import { SlotTip, useSlotTip } from "./SlotTip";
import { useTrackGeometry } from "./trackGeometry";
import { useAppZone } from "./appZoneContext";
import { useBarUnderPointer, type PointerReport } from "./pointerRecheck";
import type { BarDragStore } from "../gestures/barDrag";
import {
  barFacts,
  barLabel,
  barTitle,
  barZIndex,
  bodyLook,
  contextMenuChoice,
  dragTransform,
  handlesAllowed,
  instantAtClick,
  isGhostId,
  lockTip as lockTipOf,
  nearEdges,
  onGlueEdge,
  shownHandles,
  type Edges,
} from "./bar/barRules";
import { BarContent, CONTENT_BOX } from "./bar/BarContent";
import { ResizeHandle } from "./bar/ResizeHandle";
import { watchDrift } from "./bar/pressFollowers";
import { useActiveReport } from "./bar/useActiveReport";
import { useBarHover } from "./bar/useBarHover";
import { useBarResize } from "./bar/useBarResize";
import { useDragTravel } from "./bar/useDragTravel";
import { useHandleReveal } from "./bar/useHandleReveal";
import "./slotBar.css";

export type { Edge } from "./SlotBarContext";
export { isGhostId } from "./bar/barRules";
export { ResizeHandle } from "./bar/ResizeHandle";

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
  joins?: Edges;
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
  const barRef = useRef<HTMLDivElement | null>(null);
  const tip = useSlotTip();
  const propsRef = useRef(props);
  propsRef.current = props;

  const { offline, edges, past, draggable, cursor } = barFacts(slot, zonedNow(appZone), ghost);
  const travel = useDragTravel(props.drag, slot.id);
  const dragging = travel !== "";
  const task = taskIdOf(slot);
  const hover = useBarHover(shared, slot, task);
  const reveal = useHandleReveal();
  const { resizing, startResize } = useBarResize(slot, offline, propsRef, geometry, tip.show);

  const look = useBarLook(slot, ghost);
  const dimmed = (look & BAR_DIMMED) !== 0;
  const open = (look & BAR_OPEN) !== 0;
  const late = (look & BAR_LATE) !== 0;
  const family = colourFamily(slot, late);
  const lit = hover.hovered || (look & BAR_HOVER_LOOK) !== 0 || selected || open;
  const body = bodyLook({ family, lit, cursor, joins, bare, late, locked: slot.locked, resizing: resizing != null });

  const shown = shownHandles({
    edges,
    allowed: handlesAllowed(slot, ghost, dragging, past),
    resizing: resizing != null,
    askedRight: (look & BAR_RESIZE_EDGE) !== 0,
    hovered: hover.hovered,
    near: reveal.near,
    revealed: reveal.revealed,
  });
  const active = shown.left || shown.right;
  useActiveReport(active, slot.id, propsRef);

  const trackNear = (clientX: number) => {
    const el = barRef.current;
    if (!el) return;
    const r = el.getBoundingClientRect();
    reveal.follow(nearEdges(clientX - r.left, r.width, edges, offline, resizing != null));
  };
  const pointerLeft = () => {
    if (!resizing) reveal.reset();
    hover.leave();
  };
  // A bar that moved or appeared under a resting pointer (a drop, a new slot)
  // hears no pointer event: the pointer's last place tells it.
  const pointerReport = useRef<PointerReport | null>(null);
  pointerReport.current = (under, clientX) => {
    if (!under) {
      if (hover.hoveredRef.current) pointerLeft();
      return;
    }
    if (!hover.hoveredRef.current) hover.enter();
    if (!resizing) trackNear(clientX);
  };
  useBarUnderPointer(barRef, pointerReport, `${slot.startAt}|${slot.durationMs}|${dragging}`);

  const onContextMenu = (e: React.MouseEvent) => {
    const choice = contextMenuChoice({
      blocked: contextMenusBlocked(),
      offline,
      ghost,
      done: slot.status === "done",
      canOfflineMenu: onOfflineMenu != null,
      canLock: onToggleLock != null,
    });
    e.preventDefault();
    if (choice === "no-menu") return;
    e.stopPropagation();
    if (choice === "offline-menu") {
      const r = e.currentTarget.getBoundingClientRect();
      onOfflineMenu?.(slot, e.clientX, e.clientY, instantAtClick(slot, e.clientX, r.left, r.width));
    } else if (choice === "toggle-lock") onToggleLock?.(slot);
  };

  // A press on a past bar that drifts says why nothing moves.
  const watchPast = (e: React.PointerEvent) => {
    if (e.button !== 0 || !past || ghost) return;
    watchDrift(e.clientX, e.clientY, () => tip.show("You can't change the past"));
  };

  const tipState = tip.state ?? (resizing ? { text: shortLength(slot.durationMs), fade: false, serial: slot.durationMs } : null);
  const label = barLabel(slot, offline, hideLabel);
  const lockTip = lockTipOf(slot, offline, onToggleLock != null);

  // The bar is its own body (clipping its content) but while a handle shows,
  // which must reach out past its edge: then the body is a child of its own.
  // So at rest each bar is one element with its content; a bar too narrow
  // for content, one element.
  const ownBody = bare || !active;
  const content = bare ? null : (
    <BarContent slot={slot} family={family} label={label} late={late} offline={offline} missedDays={missedDays} />
  );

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
      title={barTitle(bare, label, lockTip)}
      aria-label={bare ? label || undefined : undefined}
      className={ownBody ? `qv-slot-bar qv-bar-body box-border ${bare ? "qv-bar-bare" : CONTENT_BOX} ${body}` : "qv-slot-bar"}
      style={{
        zIndex: barZIndex(z, dragging, open),
        transform: dragTransform(travel, pin),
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
        hover.enter();
        raise?.enter(slot.id);
      }}
      onPointerMove={(e) => {
        // A bar drawn anew under a resting pointer (after a drop, or a new
        // slot made where the pointer is) hears no enter: its first move
        // under the pointer stands for it, so the handles show at once.
        if (!hover.hoveredRef.current) hover.enter();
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
        if (onGlueEdge(e.currentTarget.getBoundingClientRect().right, e.clientX)) onGlueAfter(slot.id);
      }}
      onContextMenu={onContextMenu}
    >
      {!bare &&
        (ownBody ? (
          content
        ) : (
          <div className={`qv-bar-body${shown.right ? " qv-bar-handle-right" : ""} box-border ${CONTENT_BOX} ${body}`}>{content}</div>
        ))}
      {shown.left && <ResizeHandle edge="left" label="Resize Offline" pressed={resizing === "left"} onPointerDown={startResize("left")} />}
      {shown.right && (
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
