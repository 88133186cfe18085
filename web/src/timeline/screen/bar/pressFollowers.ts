// Following a press on a bar past the bar itself, by listeners on the
// window for as long as the press lasts: a handle's pull until its release
// or its cancel, and a press on a past bar that drifts.

import { blockContextMenus } from "../contextMenuBlock";

export interface ResizeFollow {
  move: (ev: PointerEvent) => void;
  /** The pull is over: `cancelled` by a right-click or a menu, else released. */
  done: (cancelled: boolean) => void;
}

/**
 * Follows a handle's pull until the left button is released, or until a
 * right press or a context menu cancels it (no menu then opens: menus are
 * blocked for a moment). The click that follows a release is swallowed, so
 * it does not open the bar's details.
 */
export function followResize(follow: ResizeFollow): void {
  const finish = () => {
    const swallow = (ev: MouseEvent) => ev.stopPropagation();
    window.addEventListener("click", swallow, true);
    setTimeout(() => window.removeEventListener("click", swallow, true), 0);
    window.removeEventListener("pointermove", follow.move);
    window.removeEventListener("pointerup", up);
    window.removeEventListener("pointerdown", press, true);
    window.removeEventListener("contextmenu", menu, true);
  };
  const up = (ev: PointerEvent) => {
    if (ev.button !== 0) return;
    finish();
    follow.done(false);
  };
  const cancel = (ev: Event) => {
    ev.preventDefault();
    ev.stopPropagation();
    finish();
    blockContextMenus(800);
    follow.done(true);
  };
  const press = (ev: PointerEvent) => {
    if (ev.button === 2) cancel(ev);
  };
  const menu = (ev: MouseEvent) => cancel(ev);
  window.addEventListener("pointermove", follow.move);
  window.addEventListener("pointerup", up);
  window.addEventListener("pointerdown", press, true);
  window.addEventListener("contextmenu", menu, true);
}

/** How far a press on a past bar travels before it is told why nothing moves. */
export const PAST_TIP_TRAVEL_PX = 4;

/** Calls `drifted` once if the press begun at (x0, y0) travels far enough before its release. */
export function watchDrift(x0: number, y0: number, drifted: () => void): void {
  let told = false;
  const move = (ev: PointerEvent) => {
    if (!told && Math.hypot(ev.clientX - x0, ev.clientY - y0) >= PAST_TIP_TRAVEL_PX) {
      told = true;
      drifted();
    }
  };
  const up = () => {
    window.removeEventListener("pointermove", move);
    window.removeEventListener("pointerup", up);
  };
  window.addEventListener("pointermove", move);
  window.addEventListener("pointerup", up);
}
