// Two stacks of undo entries, 25 deep each. An entry holds copies of the
// records it puts back; how each kind is applied lives in undoEntries.ts.

import type { Slot, SlotComment } from "../../transport/records";

export const HISTORY_DEPTH = 25;

export type PatchedFields = Partial<Pick<Slot, "title" | "description" | "status" | "deadlineAt" | "durationMs">>;
export const PATCHED_KEYS = ["title", "description", "status", "deadlineAt", "durationMs"] as const;

export type UndoEntry =
  | { kind: "locked"; slotId: string; locked: boolean }
  | { kind: "patched"; slotId: string; before: PatchedFields; row?: Slot[] }
  | { kind: "train"; slots: Slot[] }
  | {
      kind: "moved";
      slotId: string;
      assigneeId: string;
      startAt: string;
      slots: Slot[];
      asana?: { taskGid: string; assigneeGid: string };
    }
  | { kind: "deleted"; slots: Slot[]; comments: SlotComment[] }
  | { kind: "restored"; slots: Slot[]; comments: SlotComment[] }
  | { kind: "duplicated"; copy: Slot; before: Slot[]; after: Slot[]; undo: boolean };

export interface HistoryCounts {
  undo: number;
  redo: number;
}

export class UndoHistory {
  private undoStack: UndoEntry[] = [];
  private redoStack: UndoEntry[] = [];
  private listeners = new Set<() => void>();
  private counts: HistoryCounts = { undo: 0, redo: 0 };

  /** A new edit: older entries past the depth drop off and redo is emptied. */
  push(entry: UndoEntry): void {
    this.undoStack.push(entry);
    if (this.undoStack.length > HISTORY_DEPTH) this.undoStack.splice(0, this.undoStack.length - HISTORY_DEPTH);
    this.redoStack = [];
    this.refresh();
  }

  takeUndo(): UndoEntry | undefined {
    return this.undoStack.pop();
  }

  takeRedo(): UndoEntry | undefined {
    return this.redoStack.pop();
  }

  /** The inverse of an applied entry goes straight onto the other stack. */
  putUndo(entry: UndoEntry): void {
    this.undoStack.push(entry);
  }

  putRedo(entry: UndoEntry): void {
    this.redoStack.push(entry);
  }

  clear(): void {
    this.undoStack = [];
    this.redoStack = [];
    this.refresh();
  }

  refresh(): void {
    const next = { undo: this.undoStack.length, redo: this.redoStack.length };
    if (next.undo === this.counts.undo && next.redo === this.counts.redo) return;
    this.counts = next;
    this.listeners.forEach((l) => l());
  }

  getCounts = (): HistoryCounts => this.counts;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
}
