// Which bar lies under a resting pointer. A bar drawn anew or moved under a
// pointer that does not move (after a drop, or a slot made by a double click)
// hears no pointer event until the pointer moves again, and one that moved
// away from under it hears no leave: its hover and its resize handles would
// wait for the pointer to leave and come back. The bars ask for a check once
// they have moved; one check per frame looks up the bar at the pointer's last
// place and tells it, and the bar it replaces, where they stand.

import { useEffect, useLayoutEffect, type RefObject } from "react";

/** Told `true` with the pointer's x when the bar is under the pointer, `false` when it no longer is. */
export type PointerReport = (under: boolean, clientX: number) => void;

const bars = new Map<Element, PointerReport>();
let last: { x: number; y: number; buttons: number } | null = null;
let lastHit: Element | null = null;
let scheduled = false;
let listening = false;

function listen() {
  if (listening || typeof window === "undefined") return;
  listening = true;
  const keep = (e: PointerEvent) => {
    last = { x: e.clientX, y: e.clientY, buttons: e.buttons };
  };
  window.addEventListener("pointermove", keep, { capture: true, passive: true });
  window.addEventListener("pointerdown", keep, { capture: true, passive: true });
  window.addEventListener("pointerup", keep, { capture: true, passive: true });
  document.documentElement.addEventListener("pointerleave", () => {
    last = null;
  });
}

/** Keeps the bar's element reachable by the check; returns the way to leave. */
export function watchBarUnderPointer(el: Element, report: PointerReport): () => void {
  listen();
  bars.set(el, report);
  return () => {
    bars.delete(el);
    if (lastHit === el) lastHit = null;
  };
}

function check() {
  scheduled = false;
  // While a button is held a gesture owns the pointer; its release asks again.
  if (!last || last.buttons !== 0) return;
  const hit = document.elementFromPoint(last.x, last.y)?.closest("[data-slot-bar]") ?? null;
  if (lastHit && lastHit !== hit) bars.get(lastHit)?.(false, last.x);
  lastHit = hit && bars.has(hit) ? hit : null;
  if (lastHit) bars.get(lastHit)?.(true, last.x);
}

/** Asks for one check after the coming frame's layout. */
export function recheckPointer(): void {
  if (scheduled || typeof requestAnimationFrame === "undefined") return;
  scheduled = true;
  requestAnimationFrame(check);
}

/**
 * The bar's part: `report` is read when the check runs; a change of
 * `placeKey` (where the bar stands, whether it is dragged) asks for a check.
 */
export function useBarUnderPointer(ref: RefObject<Element | null>, report: RefObject<PointerReport | null>, placeKey: string): void {
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    return watchBarUnderPointer(el, (under, x) => report.current?.(under, x));
  }, [ref, report]);
  useLayoutEffect(() => {
    recheckPointer();
  }, [placeKey]);
}
