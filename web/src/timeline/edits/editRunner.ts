// The one place where edits run: gestures, menus, the popover and the keys
// all go through `run`, and undo and redo read the entries that it kept.

import { applyEntry } from "./undoEntries";
import type { EditAction } from "./editActions";
import type { EditPorts } from "./ports";
import { basedPorts, VersionChain, versionsOf } from "./rowVersions";
import { WriteQueue } from "./writeQueue";
import { UndoHistory, type UndoEntry } from "./undoHistory";

export class EditRunner {
  readonly queue = new WriteQueue();
  readonly history = new UndoHistory();
  private readonly versions = new VersionChain();
  /** The row versions shown right after each entry's step. */
  private readonly recordedAt = new WeakMap<UndoEntry, ReadonlyMap<string, string>>();
  /**
   * Edits that run beside the queue, until they have kept their entries: an
   * undo waits for them, or a Ctrl+Z pressed before the newest edit's answer
   * would take back the edit before it.
   */
  private readonly unqueued = new Set<Promise<unknown>>();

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
        const before = versionsOf(this.ports.current());
        const entries = await action.perform(ports);
        const after = this.stepDone(before);
        for (const e of entries) {
          this.recordedAt.set(e, after);
          this.history.push(e);
        }
        return entries;
      } catch {
        return null;
      }
    };
    if (action.queued) return this.queue.enqueue(go);
    const running = go();
    this.unqueued.add(running);
    void running.then(() => this.unqueued.delete(running));
    return running;
  }

  undo(): Promise<void> {
    return this.queue.enqueue(() => this.afterUnqueued(() => this.step("undo")));
  }

  redo(): Promise<void> {
    return this.queue.enqueue(() => this.afterUnqueued(() => this.step("redo")));
  }

  /** Runs `then` once every edit begun beside the queue has kept its entries (`go` never rejects). */
  private async afterUnqueued(then: () => Promise<void>): Promise<void> {
    while (this.unqueued.size > 0) await Promise.all([...this.unqueued]);
    return then();
  }

  /** Links the versions one of this page's own steps led from and to; answers the latter. */
  private stepDone(before: ReadonlyMap<string, string>): ReadonlyMap<string, string> {
    const after = versionsOf(this.ports.current());
    this.versions.recordStep(before, after);
    return after;
  }

  private async step(which: "undo" | "redo"): Promise<void> {
    const entry = which === "undo" ? this.history.takeUndo() : this.history.takeRedo();
    try {
      if (!entry) return;
      const recorded = this.recordedAt.get(entry);
      const before = versionsOf(this.ports.current());
      const inverse = await applyEntry(entry, basedPorts(this.ports, this.versions, recorded ? { step: recorded } : "send"));
      const after = this.stepDone(before);
      if (inverse) {
        this.recordedAt.set(inverse, after);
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
