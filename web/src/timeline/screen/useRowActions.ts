// Everything the rows and bars report: the gestures' handlers, the people
// column's and the screen's own (details, lock, a new slot in a gap, focus
// on a person), handed to the rows as the one object of the session's
// action hub, which stays the same while the viewer's abilities do.

import { useCallback, useLayoutEffect, type RefObject } from "react";
import type { Slot } from "../../transport/records";
import { createInGap, slotEdit } from "../edits/editActions";
import type { TimelineController } from "../store/timelineController";
import type { TimelineIndex } from "../view/rowIndex";
import { timeAtClientX } from "../view/viewMath";
import type { RowActions } from "./AssigneeRow";
import type { SlotGestures } from "./useSlotGestures";

export interface RowActionDeps {
  controller: TimelineController;
  gestures: SlotGestures;
  signedIn: boolean;
  index: RefObject<TimelineIndex | null>;
  ruler: RefObject<HTMLElement | null>;
  select: (slot: Slot, rect: DOMRect) => void;
  /** The people column's: a lead's branch opened or closed, a press that may drag a person. */
  toggleBranch?: (personId: string) => void;
  personPress?: (personId: string, press: PointerEvent) => void;
}

export function useRowActions(deps: RowActionDeps): RowActions {
  const { controller, gestures, signedIn, index, ruler, select } = deps;
  const { rowActions: hub, runner, created, toggleFocus: focusToggle, openOfflineMenu: offlineMenu } = controller;
  const toggleLock = useCallback((slot: Slot) => void runner.run(slotEdit(slot.id, { locked: !slot.locked })), [runner]);
  const createAt = useCallback(
    (trainId: string, start: number, length: number) => {
      const person = index.current?.people.find((p) => p.trains.some((t) => t.id === trainId))?.assignee.id;
      if (!person) return;
      void runner.run(createInGap({ assigneeId: person, rowId: trainId, startMs: start, durationMs: length, onCreated: created }));
    },
    [runner, index, created],
  );
  const timeAtX = useCallback(
    (clientX: number) => timeAtClientX(controller.getState().screen.view, ruler.current?.getBoundingClientRect(), clientX),
    [controller, ruler],
  );
  const g = gestures;
  const handlers: RowActions = {
    select,
    resize: signedIn ? g.onResize : undefined,
    resizeEdge: signedIn ? g.onResizeEdge : undefined,
    gestureStart: g.onGestureStart,
    gestureEnd: g.onGestureEnd,
    gestureCancel: g.onGestureCancel,
    glueAfter: signedIn ? g.onGlueAfter : undefined,
    toggleLock: signedIn ? toggleLock : undefined,
    offlineMenu: signedIn ? offlineMenu : undefined,
    dragMove: g.onSlotDragMove,
    dragPress: g.onSlotPress,
    dragStop: g.onSlotDragStop,
    drop: g.onSlotDrop,
    createAt: signedIn ? createAt : undefined,
    focusToggle,
    toggleBranch: deps.toggleBranch,
    personPress: deps.personPress,
    timeAtX,
  };
  // The bars call the handlers of the drawing on screen, never those of one
  // React may still throw away.
  useLayoutEffect(() => hub.commit(handlers));
  return hub.actionsFor(handlers);
}
