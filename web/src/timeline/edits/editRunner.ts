// The one place where edits run: gestures, menus, the popover and the keys
// all go through `run`, and undo and redo read the entries that it kept.

import { applyEntry } from "./undoEntries";
import type { EditAction } from "./editActions";
import type { EditPorts } from "./ports";
import { basedPorts, VersionChain } from "./rowVersions";
import { WriteQueue } from "./writeQueue";
import { UndoHistory, type UndoEntry } from "./undoHistory";

export class EditRunner {
  readonly queue = new WriteQueue();
  readonly history = new UndoHistory();
  private readonly versions = new VersionChain();

  constructor(private readonly ports: EditPorts) {}

  /**
   * Shows the optimistic change at once, then performs the action (queued or
   * not) and keeps its history entries. Resolves with those entries, or null
   * when the action failed; the store has then shown the failure.
   */
  run(action: EditAction): Promise<UndoEntry[] | null> {
    // The edit is based on what is shown now, before its own preview.
    const ports = basedPorts(this.ports, this.versions, "edit");
    if (action.optimistic) this.ports.preview(action.optimistic);
    const go = async () => {
      try {
        const entries = await action.perform(ports);
        for (const e of entries) this.history.push(e);
        return entries;
      } catch {
        return null;
      }
    };
    return action.queued ? this.queue.enqueue(go) : go();
  }

  undo(): Promise<void> {
    return this.queue.enqueue(() => this.step("undo"));
  }

  redo(): Promise<void> {
    return this.queue.enqueue(() => this.step("redo"));
  }

  private async step(which: "undo" | "redo"): Promise<void> {
    const entry = which === "undo" ? this.history.takeUndo() : this.history.takeRedo();
    try {
      if (!entry) return;
      const inverse = await applyEntry(entry, basedPorts(this.ports, this.versions, "send"));
      if (inverse) {
        if (which === "undo") this.history.putRedo(inverse);
        else this.history.putUndo(inverse);
      }
    } catch {
      // The entry is lost; the store has shown why.
    } finally {
      this.history.refresh();
    }
  }
}
