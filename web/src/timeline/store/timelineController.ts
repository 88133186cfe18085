// The timeline screen's controller, outside React: it owns the store, the
// edit runner, the action hub of the rows, the bars' view store and the
// screen's own state (the view, the selection, what a gesture shows), and
// does the screen's work that is not drawing: the first load, the team
// settings, the app zone following the viewer's, the hole timers. Components
// read it through useController(selector) and call its actions. It runs past
// 300 lines on purpose: it is the one list of the screen's actions, most of
// them a line or two, which split up would be hunted for in several files.

import { subscribeFormats } from "../../clock/formats";
import { leadKey, revealKeys, teamKey, toggled, withoutKeys, type CollapsedSet } from "../../people/hierarchy";
import { zonedDayStart } from "../../clock/zonedClock";
import { isAdminOverSlot, type RoleScope } from "../../permissions/roleRules";
import { CommandApi } from "../../transport/commandApi";
import type { SessionUser, Slot, TimelineSnapshot } from "../../transport/records";
import { closeHole, startFrom } from "../edits/editActions";
import { EditRunner } from "../edits/editRunner";
import { offlineMenuEdit, type OfflineMenuChoice } from "../edits/offlineActions";
import { rowOfSlot, slotById } from "../edits/snapshotEdits";
import type { RowActions } from "../screen/AssigneeRow";
import { effectiveLength, startOf } from "../layout/slotPredicates";
import { searchTarget } from "../view/search";
import { groupSlots } from "../view/rowIndex";
import { snapshotTaskMarks } from "../view/taskMarks";
import { initialView, type View } from "../view/viewMath";
import { offlineMenuFor } from "../view/offlineMenu";
import { ActionHub } from "./actionHub";
import { viewerIdOf, viewerScope, type ControllerApi, type ControllerPorts } from "./controllerPorts";
import { BarViewStore } from "./barViewStore";
import { storePorts } from "./editPorts";
import { readCollapsed, writeCollapsed } from "./collapsedBranches";
import { HoleTimers } from "./holeTimers";
import { HoverHold } from "./hoverHold";
import { ScreenMotion } from "./screenMotion";
import { initialScreenState, type ControllerState, type ScreenFixture, type ScreenState } from "./screenState";
import { StateCell } from "./stateCell";
import { TimelineStore } from "./timelineStore";
import { viewerZoneToSend } from "./viewerZone";
import { originCentring, withinDayMode } from "./viewRules";
import { loadTimelineSettings } from "../settings/teamSettingsLoad";

export type { ControllerState, ScreenFixture, ScreenState } from "./screenState";
export { viewerScope, type ControllerApi, type ControllerPorts } from "./controllerPorts";

/** What the screen reads of a first snapshot, worked out before it draws it (see TimelineStore.start). */
const PREPARE_SNAPSHOT = [(s: TimelineSnapshot) => void groupSlots(s), (s: TimelineSnapshot) => void snapshotTaskMarks(s.slots)];

/** How often the now marker's clock is read. */
const NOW_CLOCK_MS = 30_000;

const dialogOnPage = () => document.querySelector('[role="dialog"]') !== null;

export class TimelineController {
  readonly store: TimelineStore;
  readonly runner: EditRunner;
  /** What the rows and bars report through, one object for the screen's life (see useRowActions). */
  readonly rowActions = new ActionHub<RowActions>();
  /** The bars' shared look: hover, search groups, task marks. */
  readonly barView = new BarViewStore();
  /** Holds the bars' hover look while the view moves (see HoverHold). */
  private readonly hoverHold = new HoverHold(this.barView);
  /** The track's elements, for the measures and scrolls that read the page. */
  readonly elements = {
    viewport: { current: null as HTMLDivElement | null },
    ruler: { current: null as HTMLDivElement | null },
    canvas: { current: null as HTMLDivElement | null },
  };
  /** Where the popover of the selected slot opens from (none when the slot opened in the Asana pane). */
  selectedAnchor: DOMRect | null = null;

  private readonly screen: StateCell<ScreenState>;
  private readonly motion: ScreenMotion;
  private readonly holes = new HoleTimers(
    () => this.busy() || this.dialogOpen(),
    (id) => void this.runner.run(closeHole(id)),
  );
  private gesturesBusy: () => boolean = () => false;
  private readonly triedZones = new Set<string>();
  private started = false;
  private combined: ControllerState | null = null;
  private scopeOf: { session: SessionUser | undefined; data: TimelineSnapshot | null; scope: RoleScope } | null = null;

  private readonly api: ControllerApi;
  private readonly dialogOpen: () => boolean;

  constructor(
    private session: SessionUser | undefined,
    readonly fixture: ScreenFixture | null = null,
    ports: ControllerPorts = {},
  ) {
    this.api = ports.api ?? CommandApi;
    this.dialogOpen = ports.dialogOpen ?? dialogOnPage;
    const api = this.api;
    this.store = new TimelineStore(() => api.getTimeline(), PREPARE_SNAPSHOT);
    // An edit that removes the slot whose details are open closes them.
    this.runner = new EditRunner(storePorts(this.store, (id) => this.closeDetailsOf(id)));
    this.screen = new StateCell(initialScreenState(fixture, this.store.now(), readCollapsed(viewerIdOf(session))));
    this.motion = new ScreenMotion(this.screen);
  }

  getState = (): ControllerState => {
    const timeline = this.store.getState();
    const screen = this.screen.getState();
    const c = this.combined;
    if (!c || c.timeline !== timeline || c.screen !== screen) this.combined = { timeline, screen };
    return this.combined!;
  };

  subscribe = (listener: () => void): (() => void) => {
    const a = this.store.subscribe(listener);
    const b = this.screen.subscribe(listener);
    return () => {
      a();
      b();
    };
  };

  /**
   * Starts the screen's work once it is on screen: the first load and the
   * settings (once for the controller's life), and, until the returned
   * function, the hole timers, the viewer's zone and the display formats.
   */
  attach = (): (() => void) => {
    if (!this.started) {
      this.started = true;
      void this.store.start();
      void loadTimelineSettings(this.store, this.api).finally(() => {
        this.screen.patch({ zoneLoaded: true });
        this.followViewerZone();
      });
    }
    let seen: TimelineSnapshot | null | undefined;
    const follow = () => {
      const data = this.store.getState().data;
      if (data === seen) return;
      seen = data;
      this.holes.follow(this.shownData()?.holes);
      this.followViewerZone();
    };
    follow();
    const unsubscribe = this.store.subscribe(follow);
    // Display formats or the zone changing redraws the labels.
    const unformats = subscribeFormats(() => this.screen.patch({ formats: this.screen.getState().formats + 1 }));
    const clock = this.fixture ? null : setInterval(() => this.screen.patch({ nowMs: this.store.now() }), NOW_CLOCK_MS);
    return () => {
      unsubscribe();
      unformats();
      if (clock != null) clearInterval(clock);
      this.holes.dispose();
      this.motion.stop();
      this.hoverHold.rest();
    };
  };

  /** The signed-in viewer changed (a setting of theirs, such as the hour mode). */
  setSession = (session: SessionUser | undefined): void => {
    if (session === this.session) return;
    const viewerChanged = viewerIdOf(session) !== viewerIdOf(this.session);
    this.session = session;
    if (viewerChanged) this.screen.patch({ collapsed: readCollapsed(viewerIdOf(session)) });
    this.followViewerZone();
  };

  /** The snapshot the screen shows: a design screen's own, whatever the reads bring. */
  shownData = (): TimelineSnapshot | null => (this.fixture ? this.fixture.data : this.store.getState().data);

  /** Who the viewer is among the people and departments shown: what the rights are checked against. */
  scope = (): RoleScope => {
    const data = this.shownData();
    const c = this.scopeOf;
    if (c && c.session === this.session && c.data === data) return c.scope;
    const scope = viewerScope(this.session, data);
    this.scopeOf = { session: this.session, data, scope };
    return scope;
  };

  // The view.
  setView = (change: (v: View | null) => View | null): void => this.screen.patch({ view: change(this.screen.getState().view) });
  /** Each step of a pan or a zoom: the bars' hover look is held until the view rests. */
  viewMoved = (): void => this.hoverHold.moved();
  /** A wheel step of a zoom: the rows keep their layout until the zoom rests. */
  markZoom = (): void => this.motion.markZoom();
  /** Moves the view so that `t` is in the middle of the track, in `ms`. */
  centreOn = (t: number, ms: number): void => {
    const { view, trackWidth } = this.screen.getState();
    if (!view || trackWidth <= 0) return;
    this.motion.animateOrigin(originCentring(view, t, trackWidth), ms);
  };
  backToToday = (): void => this.centreOn(this.store.now(), 420);
  /** The first view once the track has a width: the middle of today in the middle of the track. */
  placeInitialView = (hourMode: boolean): void => {
    const { view, trackWidth } = this.screen.getState();
    if (view || trackWidth <= 0) return;
    this.screen.patch({ view: initialView(zonedDayStart(this.store.getState().settings.zone), trackWidth, hourMode) });
  };
  keepDayModeScale = (hourMode: boolean): void =>
    this.setView((v) => withinDayMode(v, hourMode, this.screen.getState().trackWidth));
  /** The measured track: a design screen keeps its own width. */
  setTrackSize = (width: number, height: number): void =>
    this.screen.patch({ trackWidth: this.fixture ? this.fixture.trackWidthPx : width, canvasHeight: height });

  // The selection, the focus and the glow of a new slot.
  select = (id: string): void => this.screen.patch({ selectedId: id });
  /** Selects a slot whose details open beside `anchor` (none: they open in the Asana pane). */
  selectAt = (id: string, anchor: DOMRect | null): void => {
    this.selectedAnchor = anchor;
    this.screen.patch({ selectedId: id });
  };
  clearSelection = (): void => this.screen.patch({ selectedId: null });
  closeDetailsOf = (id: string): void => {
    if (this.screen.getState().selectedId === id) this.screen.patch({ selectedId: null });
  };
  toggleFocus = (personId: string): void => {
    const { focusedId } = this.screen.getState();
    this.screen.patch({ focusedId: focusedId === personId ? null : personId });
  };
  glow = (slotId: string): void => this.motion.glow(slotId);
  /** A slot made in a gap opens its details and glows. */
  created = (slotId: string): void => {
    this.screen.patch({ selectedId: slotId });
    this.glow(slotId);
  };

  // The people column's branches, kept per viewer on this machine.
  toggleBranch = (personId: string): void => this.changeCollapsed((set) => toggled(set, leadKey(personId)));
  toggleDepartment = (teamId: string): void => this.changeCollapsed((set) => toggled(set, teamKey(teamId)));
  /** Opens every branch above the person, so that their row is drawn. */
  reveal = (personId: string): void => {
    const data = this.shownData();
    if (data) this.changeCollapsed((set) => withoutKeys(set, revealKeys(data, personId)));
  };

  // Search and the scroll to a person it ends with.
  setSearchText = (text: string): void => this.screen.patch({ searchText: text });
  /** Asks the rows to scroll the person's row into view once it is drawn (see useScrollToPerson). */
  scrollWhenDrawn = (personId: string): void => this.screen.patch({ scrollTarget: { personId } });
  scrolled = (): void => this.screen.patch({ scrollTarget: null });
  /** Enter in the search: centres the view on the first match, opens the branches above its person and scrolls to them. */
  jumpToSearch = (reveal: (personId: string) => void): void => {
    const slots = this.shownData()?.slots;
    const { trackWidth, searchText } = this.screen.getState();
    if (!slots || trackWidth <= 0) return;
    const hit = searchTarget(slots, searchText, this.store.now());
    if (!hit) return;
    this.centreOn(startOf(hit) + effectiveLength(hit) / 2, 420);
    reveal(hit.assigneeId);
    this.scrollWhenDrawn(hit.assigneeId);
  };

  // The add-people dialog: closed (undefined) or open with a department to preselect.
  openAddEmployees = (teamId: string | null): void => this.screen.patch({ addingTo: teamId });
  closeAddEmployees = (): void => this.screen.patch({ addingTo: undefined });

  // What a gesture shows and asks.
  setOverrides = (overrides: ScreenState["overrides"]): void => this.screen.patch({ overrides });
  /** The gestures say through this whether one is under way: hole timers and fresh loads wait. */
  setGesturesBusy = (busy: () => boolean): void => {
    this.gesturesBusy = busy;
  };
  busy = (): boolean => this.gesturesBusy();
  ask = (message: string): Promise<boolean> =>
    new Promise<boolean>((resolve) => this.screen.patch({ question: { message, answer: resolve } }));
  answer = (yes: boolean): void => {
    this.screen.getState().question?.answer(yes);
    this.screen.patch({ question: null });
  };
  notice = (title: string, line: string): void => this.screen.patch({ notice: { title, line } });
  closeNotice = (): void => this.screen.patch({ notice: null });

  // The Offline menu of a right-clicked Offline bar, its choices run as queued edits.
  openOfflineMenu = (slot: Slot, x: number, y: number, instant: number): void => {
    const data = this.store.getState().data;
    const shown = slotById(data, slot.id);
    if (!data || !shown) return;
    this.screen.patch({ offlineMenu: offlineMenuFor(this.store.getState().calendar, shown, rowOfSlot(data, shown), x, y, instant) });
  };
  closeOfflineMenu = (): void => this.screen.patch({ offlineMenu: null });
  chooseOffline = (slotId: string, choice: OfflineMenuChoice): void => {
    const data = this.store.getState().data;
    const slot = slotById(data, slotId);
    if (!data || !slot) return;
    void this.runner.run(offlineMenuEdit(slot, rowOfSlot(data, slot), choice, isAdminOverSlot(this.scope(), slot.assigneeId)));
  };

  // The pan of the track and the day under the pointer.
  holdSpace = (held: boolean): void => this.screen.patch({ spaceHeld: held });
  setPanning = (panning: boolean): void => this.screen.patch({ panning });
  setHoveredDay = (day: number | null): void => this.screen.patch({ hoveredDay: day });

  // Edits the screen runs itself.
  undo = (): void => void this.runner.undo();
  redo = (): void => void this.runner.redo();
  startFrom = (slotId: string, openedAt: number): void => void this.runner.run(startFrom(slotId, openedAt));
  /** Loads the timeline again behind the queued writes. */
  reloadTimeline = (): Promise<unknown> => this.runner.queue.enqueue(() => this.store.commitTimeline(() => this.api.getTimeline()));

  private changeCollapsed(edit: (set: CollapsedSet) => CollapsedSet): void {
    const base = this.screen.getState().collapsed;
    const next = edit(base);
    if (next === base) return;
    writeCollapsed(viewerIdOf(this.session), next);
    this.screen.patch({ collapsed: next });
  }

  /** The app zone follows the viewer's own zone; each zone is tried once. */
  private followViewerZone(): void {
    if (!this.screen.getState().zoneLoaded) return;
    const own = viewerZoneToSend(this.session, this.store.getState().data, this.store.getState().settings.zone, this.triedZones);
    if (own == null) return;
    this.triedZones.add(own);
    this.store.commitTimeline(() => this.api.setTimeZone(own)).then(() => this.store.setSettings({ zone: own }), () => {});
  }
}
