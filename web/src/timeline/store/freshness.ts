// Keeping an open page close to what others have stored. When the page
// regains focus it asks for a fresh timeline; while it is visible it asks
// the cheap question "when was anything last written?" every 30 seconds and
// reloads only when the answer is news. It never polls the whole snapshot.

export const FRESHNESS_CHECK_MS = 30_000;
// Focus and visibility often arrive together; one reload serves both.
const REGAIN_GAP_MS = 1_000;

export interface FreshnessPorts {
  /** The stored write stamp ("" before any write). */
  updatedAt(): Promise<string>;
  /** The stamp of the snapshot shown, null while none is. */
  shownUpdatedAt(): string | null;
  /**
   * Asks for a fresh timeline (the screen queues it behind its writes);
   * resolves false when it was not shown (a gesture had begun meanwhile).
   */
  reload(): Promise<boolean>;
  /** A gesture or dialog is under way: the shown copy must not change under it. */
  busy(): boolean;
  visible(): boolean;
  now(): number;
}

export class FreshnessWatch {
  private reloadedFor: string | null = null;
  private lastRegain = -Infinity;
  private asking = false;

  constructor(private readonly ports: FreshnessPorts) {}

  /** The page came back into view or focus. */
  regained(): void {
    const now = this.ports.now();
    if (now - this.lastRegain < REGAIN_GAP_MS || this.ports.busy() || this.ports.shownUpdatedAt() === null) return;
    this.lastRegain = now;
    void this.ports.reload();
  }

  /** The 30-second tick. */
  async tick(): Promise<void> {
    if (this.asking || !this.ports.visible() || this.ports.busy()) return;
    const shown = this.ports.shownUpdatedAt();
    if (shown === null) return;
    this.asking = true;
    let stamp: string;
    try {
      stamp = await this.ports.updatedAt();
    } catch {
      return; // the next tick asks again
    } finally {
      this.asking = false;
    }
    // A stamp already reloaded for is no news, even when the snapshot shows
    // another one (a store that has never been written stamps its snapshot
    // with the time it was read).
    if (stamp === this.ports.shownUpdatedAt() || stamp === this.reloadedFor || this.ports.busy()) return;
    this.reloadedFor = stamp;
    // Not shown: the next tick asks again.
    if (!(await this.ports.reload())) this.reloadedFor = null;
  }
}
