// What the slot gestures share: the screen's dependencies, read through one
// ref (each gesture's handlers are made once), the lookups of the slot and
// its row, the time under a pointer, and the rows a preview shows.

import type { RefObject } from "react";
import type { Slot, TimelineSnapshot } from "../../transport/records";
import type { EditRunner } from "../edits/editRunner";
import { rowOfSlot } from "../edits/snapshotEdits";
import { QUANTUM_MS } from "../layout/constants";
import type { Calendar } from "../layout/calendar";
import { timeAtClientX, type View } from "../view/viewMath";
import { rowOverrides, type RowOverrides, type TimelineIndex } from "../view/rowIndex";

export interface GestureDeps {
  runner: EditRunner;
  data: () => TimelineSnapshot | null;
  /** The snapshot's rows and slots by id: lookups during a drag stay off the team's slot list. */
  index?: () => TimelineIndex | null;
  view: () => View | null;
  /** The calendar the rows are laid with, as the store holds it now. */
  calendar: () => Calendar;
  setView: (change: (v: View | null) => View | null) => void;
  /** The ruler's rectangle: the track's horizontal extent. */
  trackRect: () => DOMRect | null;
  snapMs: number;
  /** Planning edge minutes for the slot's person, or null when the viewer acts as admin over it. */
  edgeFor: (slot: Slot) => number | null;
  adminOver: (slot: Slot) => boolean;
  /** Asks a yes/cancel question. */
  ask: (message: string) => Promise<boolean>;
  notice: (title: string, line: string) => void;
  reportError: (message: string) => void;
  select: (slotId: string) => void;
  /** Design fixtures send nothing to Asana. */
  fixture: boolean;
  onUpdatesChanged?: () => void;
}

export interface GestureKit {
  deps: RefObject<GestureDeps>;
  find: (slotId: string) => Slot | undefined;
  /** The slot's row as the snapshot has it. */
  currentRow: (slot: Slot) => Slot[];
  timeAtClientX: (clientX: number) => number | null;
  /** The snap step, a quarter hour when unset. */
  snap: () => number;
  /** Shows rows of a preview instead of the snapshot's (null: the snapshot's). */
  setOverrides: (overrides: RowOverrides | null) => void;
  showRows: (rows: Map<string, Slot[]>) => void;
  showRow: (rowId: string, slots: Slot[]) => void;
}

export function gestureKit(deps: RefObject<GestureDeps>, setOverrides: (overrides: RowOverrides | null) => void): GestureKit {
  const showRows = (rows: Map<string, Slot[]>) => setOverrides(rowOverrides(deps.current.index?.() ?? null, rows));
  return {
    deps,
    find: (id) => {
      const index = deps.current.index?.();
      return index ? index.slotById.get(id) : deps.current.data()?.slots.find((s) => s.id === id);
    },
    currentRow: (slot) => {
      const data = deps.current.data();
      return data ? rowOfSlot(data, slot) : [];
    },
    timeAtClientX: (clientX) => timeAtClientX(deps.current.view(), deps.current.trackRect(), clientX),
    snap: () => (deps.current.snapMs > 0 ? deps.current.snapMs : QUANTUM_MS),
    setOverrides,
    showRows,
    showRow: (rowId, slots) => showRows(new Map([[rowId, slots]])),
  };
}
