// The screen's own state, kept by the controller beside the store's: what the
// view shows, what is selected and what a gesture shows or asks.

import type { CollapsedSet } from "../../people/hierarchy";
import type { TimelineSnapshot } from "../../transport/records";
import type { OfflineMenuState } from "../view/offlineMenu";
import type { RowOverrides } from "../view/rowIndex";
import type { View } from "../view/viewMath";
import type { TimelineState } from "./timelineStore";

/** A static design screen: fixed data, view, track width and now. */
export interface ScreenFixture {
  data: TimelineSnapshot;
  pxPerDay: number;
  originMs: number;
  /** The moment the now marker shows. */
  previewNowMs: number;
  trackWidthPx: number;
}

export type CreationGlow = { slotId: string; intensity: number } | null;

export interface ScreenState {
  /** The track's origin and scale; none until the track has a width. */
  view: View | null;
  /** A zoom is going on: the rows keep their layout, stretched, until it rests. */
  zooming: boolean;
  trackWidth: number;
  /** The height of the rows' scroll window. */
  canvasHeight: number;
  /** The team's zone was read (or failed): the first view may be placed. */
  zoneLoaded: boolean;
  selectedId: string | null;
  /** The people column's closed branches and departments, the viewer's own. */
  collapsed: CollapsedSet;
  /** The person in focus: the others are dimmed. */
  focusedId: string | null;
  creationGlow: CreationGlow;
  searchText: string;
  /** A person whose row is to be scrolled into view once it is drawn. */
  scrollTarget: { personId: string } | null;
  /** The add-people dialog: closed (undefined) or open with a department (or none) to preselect. */
  addingTo: string | null | undefined;
  /** The rows a gesture's preview shows instead of the snapshot's. */
  overrides: RowOverrides | null;
  /** The yes/cancel question a gesture asks, and the notice it may leave. */
  question: { message: string; answer: (yes: boolean) => void } | null;
  notice: { title: string; line: string } | null;
  offlineMenu: OfflineMenuState | null;
  /** Space is held (a press anywhere pans), a pan is under way. */
  spaceHeld: boolean;
  panning: boolean;
  /** The day under the pointer on the track. */
  hoveredDay: number | null;
  /** The now marker's clock, read every 30 seconds; a design screen's stays at the moment it shows. */
  nowMs: number;
  /** Counts changes of the display formats: the labels are drawn again. */
  formats: number;
}

/** What the selector hook reads: the store's state and the screen's. */
export interface ControllerState {
  timeline: TimelineState;
  screen: ScreenState;
}

export function initialScreenState(fixture: ScreenFixture | null, nowMs: number, collapsed: CollapsedSet): ScreenState {
  return {
    view: fixture ? { originMs: fixture.originMs, pxPerDay: fixture.pxPerDay } : null,
    zooming: false,
    trackWidth: fixture ? fixture.trackWidthPx : 0,
    canvasHeight: 0,
    zoneLoaded: false,
    selectedId: null,
    collapsed,
    focusedId: null,
    creationGlow: null,
    searchText: "",
    scrollTarget: null,
    addingTo: undefined,
    overrides: null,
    question: null,
    notice: null,
    offlineMenu: null,
    spaceHeld: false,
    panning: false,
    hoveredDay: null,
    nowMs: fixture ? fixture.previewNowMs : nowMs,
    formats: 0,
  };
}
