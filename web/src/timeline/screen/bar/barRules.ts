// What a bar allows and shows, from its slot and the view state it is in:
// whether it drags, which edges resize and which handles show, what a
// right-click does, its body's classes, its label and tooltips. The bar
// reads these; none of them needs React or the page.

import type { Slot } from "../../../transport/records";
import { barColourClass, type ColourFamily } from "../../../theme/statusStyle";
import { isLunchOffline, movableOfflineEdges } from "../../layout/offline";
import { isGuarded, isPast } from "../../layout/slotPredicates";
import { slotStart } from "../../../transport/records";

/** A pair of answers, one for each end of a bar. */
export interface Edges {
  left: boolean;
  right: boolean;
}

/** How far from an end a pointer reaches its handle, and the handle's size. */
export const HANDLE_HIT_PX = 36;

export const isGhostId = (id: string) => id.endsWith("#ghost");

/** What a bar's slot lets it do, whatever the pointer does. */
export interface BarFacts {
  offline: boolean;
  /** The ends a handle may resize: an Offline's movable edges, a slot's right end. */
  edges: Edges;
  past: boolean;
  draggable: boolean;
  cursor: string;
}

export function barFacts(slot: Slot, now: number, ghost: boolean): BarFacts {
  const offline = slot.delta !== "";
  const past = isPast(slot, now);
  return {
    offline,
    edges: offline ? movableOfflineEdges(slot) : { left: false, right: true },
    past,
    draggable: !isGuarded(slot) && !past && !ghost && (!offline || isLunchOffline(slot)),
    cursor: offline ? (isLunchOffline(slot) ? "cursor-grab" : "cursor-default") : slot.locked || past ? "cursor-pointer" : "cursor-grab",
  };
}

/** The body's look as classes (statusClasses.css, slotBar.css): its colours, joined sides, the resize's stroke, the cursor. */
export function bodyLook(look: {
  family: ColourFamily;
  lit: boolean;
  cursor: string;
  joins: Edges | undefined;
  bare: boolean;
  late: boolean;
  locked: boolean;
  resizing: boolean;
}): string {
  return (
    `${barColourClass(look.family, look.lit)} ${look.cursor}` +
    (look.joins?.left ? " qv-join-left" : "") +
    (look.joins?.right ? " qv-join-right" : "") +
    // Its marks may reach past a narrow bar's end: such a body keeps a clip of its own.
    (!look.bare && (look.late || look.locked) ? " qv-bar-marked" : "") +
    (look.resizing ? " qv-bar-resizing" : "")
  );
}

/** Where the pointer stands and what the bar is doing, as the handles see it. */
export interface HandleState {
  edges: Edges;
  /** Nothing about the slot forbids resizing it now (see `handlesAllowed`). */
  allowed: boolean;
  resizing: boolean;
  /** The screen asks for the right handle (a resize of the task going on elsewhere). */
  askedRight: boolean;
  hovered: boolean;
  near: Edges;
  /** The pointer has rested near an end long enough. */
  revealed: boolean;
}

export const handlesAllowed = (slot: Slot, ghost: boolean, dragging: boolean, past: boolean) =>
  !slot.locked && !ghost && !dragging && !past;

/** Which handles show: during a resize both movable ends, else the end the pointer rested near. */
export function shownHandles(h: HandleState): Edges {
  const resting = (near: boolean) => h.hovered && near && h.revealed;
  return {
    left: h.edges.left && h.allowed && (h.resizing || resting(h.near.left)),
    right: h.edges.right && h.allowed && (h.resizing || h.askedRight || resting(h.near.right)),
  };
}

/**
 * The movable ends the pointer is near, at `x` from the bar's left edge. An
 * Offline handle reaches half its size past the bar, over the free working
 * time beside it: it counts only while the pointer is on the bar itself, so
 * that the pointer in that free time reaches the gap (and its double-click
 * makes a slot) instead of a handle.
 */
export function nearEdges(x: number, width: number, edges: Edges, offline: boolean, resizing: boolean): Edges {
  if (offline && !resizing && (x < 0 || x > width)) return { left: false, right: false };
  return { left: edges.left && x <= HANDLE_HIT_PX, right: edges.right && width - x <= HANDLE_HIT_PX };
}

/** A double-click this near a past bar's right end pulls the next slots up to it. */
export const onGlueEdge = (barRight: number, clientX: number) => barRight - clientX <= HANDLE_HIT_PX;

/**
 * What a right-click on a bar does: nothing at all while menus are blocked
 * (a gesture just cancelled by it), the Offline menu, the lock's toggle, or
 * only keeping the browser's menu away.
 */
export type MenuChoice = "swallow" | "offline-menu" | "toggle-lock" | "no-menu";

export function contextMenuChoice(c: {
  blocked: boolean;
  offline: boolean;
  ghost: boolean;
  done: boolean;
  canOfflineMenu: boolean;
  canLock: boolean;
}): MenuChoice {
  if (c.blocked) return "swallow";
  if (c.offline && c.canOfflineMenu && !c.ghost) return "offline-menu";
  if (!c.canLock || c.ghost || c.done || c.offline) return "no-menu";
  return "toggle-lock";
}

/** The instant under a right-click at `clientX` on a bar box spanning `left`..`left + width`. */
export function instantAtClick(slot: Slot, clientX: number, left: number, width: number): number {
  const fraction = width > 0 ? Math.min(1, Math.max(0, (clientX - left) / width)) : 0;
  return slotStart(slot) + fraction * slot.durationMs;
}

/** The bar's text: "Offline" (unless it leaves it to the bar it joins), a reservation's description, or the title. */
export function barLabel(slot: Slot, offline: boolean, hideLabel: boolean): string {
  if (offline) return hideLabel ? "" : "Offline";
  return slot.status === "reserved" ? slot.title.trim() || "Free description" : slot.title;
}

export function lockTip(slot: Slot, offline: boolean, canLock: boolean): string | undefined {
  if (!canLock || slot.status === "done" || offline) return undefined;
  return slot.locked ? "Right-click to unlock" : "Right-click to lock";
}

/** A bare bar shows no label: its title is its tooltip, before the lock hint. */
export function barTitle(bare: boolean, label: string, tip: string | undefined): string | undefined {
  if (!bare || !label) return tip;
  return tip ? `${label}\n${tip}` : label;
}

/** Where a dragged bar is drawn: pinned where it would land, else moved by its travel ("dx,dy"; "" when not dragged). */
export function dragTransform(travel: string, pin: { x: number; y: number } | null): string | undefined {
  if (travel === "") return undefined;
  if (pin) return `translate3d(${pin.x}px, ${pin.y}px, 0)`;
  const [dx, dy] = travel.split(",").map(Number);
  return `translate3d(${dx}px, ${dy}px, 0)`;
}

/** Dragged above all of the row; an open bar's outline above its neighbours. */
export const barZIndex = (z: number, dragging: boolean, open: boolean) => (dragging ? 5 : open ? Math.max(z, 2) : z);
