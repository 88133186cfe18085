// The native Asana view as the page drives it: open at the placeholder's box,
// follow it, show or hide it when the wanted visibility changes, close it; and
// the task check that runs every 30 seconds while a task is shown. No React
// and no DOM here: the shell calls and the clock are handed in.

import type { PaneRect } from "./paneGeometry";

export const TASK_CHECK_MS = 30_000;

export interface PaneShell {
  open(url: string, rect: PaneRect): void;
  bounds(rect: PaneRect): void;
  visible(visible: boolean): void;
  close(): void;
}

export interface PaneClock {
  setInterval(run: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export interface Visibility {
  resizing: boolean;
  covered: boolean;
}

export class PaneSession {
  private url: string | null = null;
  /** The visibility last sent to the shell; null while none was. */
  private lastSent: boolean | null = null;
  private checked: string | null = null;
  private timer: unknown = null;

  constructor(
    private readonly shell: PaneShell,
    private readonly clock: PaneClock,
    private readonly check: (gid: string) => void,
  ) {}

  /** Opens the view on a url, or moves it to a new one; opening counts as shown. */
  show(url: string, rect: PaneRect): void {
    this.url = url;
    this.lastSent = true;
    this.shell.open(url, rect);
  }

  follow(rect: PaneRect): void {
    if (this.url !== null) this.shell.bounds(rect);
  }

  /** Sends the visibility only when it differs from the one last sent. */
  want(v: Visibility): boolean {
    const wanted = this.url !== null && !v.resizing && !v.covered;
    if (this.url !== null && wanted !== this.lastSent) {
      this.lastSent = wanted;
      this.shell.visible(wanted);
    }
    return wanted;
  }

  /** Whether the native view is believed to be on screen. */
  get shown(): boolean {
    return this.url !== null && this.lastSent === true;
  }

  close(): void {
    this.watch(null);
    this.url = null;
    this.lastSent = null;
    this.shell.close();
  }

  /**
   * The task to check periodically, or null for none. A change stops the old
   * timer and checks the old task one last time; nothing is checked at once
   * for the new one.
   */
  watch(gid: string | null): void {
    if (gid === this.checked) return;
    const old = this.checked;
    if (this.timer !== null) this.clock.clearInterval(this.timer);
    this.timer = null;
    this.checked = gid;
    if (old !== null) this.check(old);
    if (gid !== null) this.timer = this.clock.setInterval(() => this.check(gid), TASK_CHECK_MS);
  }
}
