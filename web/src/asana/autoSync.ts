// Auto-sync: while a signed-in timeline is shown, the people linked to Asana
// are imported again at once and then every five minutes, the machine kept
// awake meanwhile, and the timeline reloaded after each run. No back-end
// timer runs imports: this page is the only scheduler, and at most one of its
// syncs runs at a time, however many screens hold an auto-sync.

import { failureText } from "../transport/invoke";
import type { PickedPerson } from "../transport/records";

export const AUTO_SYNC_INTERVAL_MS = 300_000;

export type AutoSyncStatus =
  | { kind: "idle" }
  | { kind: "running" }
  | { kind: "ok"; atMs: number }
  | { kind: "error"; atMs: number; message: string };

export interface AutoSyncPorts {
  /** The remembered workspace, or null. */
  workspace: () => string | null;
  /** The linked people of the snapshot shown now. */
  people: () => PickedPerson[];
  importPeople: (workspace: string, people: PickedPerson[]) => Promise<unknown>;
  reload: () => Promise<unknown>;
  keepAwake: (on: boolean) => Promise<unknown>;
  /** Real time, ms. */
  now: () => number;
  onStatus: (status: AutoSyncStatus) => void;
}

// Shared by every instance in the page.
let syncRunning = false;

/** Whether an auto-sync import runs anywhere in the page. */
export function autoSyncRunning(): boolean {
  return syncRunning;
}

export function autoSyncIsReady(workspace: string | null, people: readonly PickedPerson[]): boolean {
  return workspace != null && people.length > 0;
}

export class AsanaAutoSync {
  private first: ReturnType<typeof setTimeout> | null = null;
  private repeat: ReturnType<typeof setInterval> | null = null;
  private on = false;
  private disposed = false;

  constructor(private readonly ports: AutoSyncPorts) {}

  /** Runs one sync now; does nothing without a workspace, without linked people or while one runs. */
  async syncNow(): Promise<void> {
    const workspace = this.ports.workspace();
    const people = this.ports.people();
    if (!autoSyncIsReady(workspace, people) || syncRunning) return;
    syncRunning = true;
    this.report({ kind: "running" });
    try {
      await this.ports.importPeople(workspace!, people);
      await this.ports.reload();
      this.report({ kind: "ok", atMs: this.ports.now() });
    } catch (reason) {
      this.report({ kind: "error", atMs: this.ports.now(), message: failureText(reason, "Sync failed") });
    } finally {
      syncRunning = false;
    }
  }

  /** Turns the schedule and keep-awake on or off; repeated values change nothing. */
  setOn(on: boolean): void {
    void this.switchTo(on);
  }

  /**
   * Turns it off and settles once keep-awake is released: the session that
   * asked for keep-awake must release it before it ends (a release sent
   * after log-out is refused and leaves the computer awake).
   */
  release(): Promise<void> {
    return this.switchTo(false);
  }

  private switchTo(on: boolean): Promise<void> {
    if (this.disposed || on === this.on) return Promise.resolve();
    this.on = on;
    const sent = this.ports.keepAwake(on).then(
      () => undefined,
      () => undefined,
    );
    if (on) this.start();
    else this.stop();
    return sent;
  }

  /** The screen goes away: the timers stop and keep-awake is released. */
  dispose(): void {
    this.setOn(false);
    this.disposed = true;
  }

  private start() {
    // The first run waits for the next turn of the event loop.
    this.first = setTimeout(() => void this.syncNow(), 0);
    this.repeat = setInterval(() => void this.syncNow(), AUTO_SYNC_INTERVAL_MS);
  }

  private stop() {
    if (this.first != null) clearTimeout(this.first);
    if (this.repeat != null) clearInterval(this.repeat);
    this.first = null;
    this.repeat = null;
  }

  private report(status: AutoSyncStatus) {
    if (!this.disposed) this.ports.onStatus(status);
  }
}
