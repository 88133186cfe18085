// The rectangle of the control that most recently opened something: a popup
// without an explicit anchor opens next to it.

export interface AnchorRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

const ANCHOR_SELECTOR =
  'button, [role="menuitem"], [role="menuitemcheckbox"], a, [role="button"], [data-popup-anchor]';

let lastAnchor: AnchorRect | null = null;
let installed = false;

export function getLastAnchor(): AnchorRect | null {
  return lastAnchor;
}

function record(target: EventTarget | null): void {
  const el = target instanceof Element ? target.closest(ANCHOR_SELECTOR) : null;
  if (!el) return;
  const r = el.getBoundingClientRect();
  lastAnchor = { left: r.left, top: r.top, width: r.width, height: r.height };
}

/** Installs the two capture listeners once per page. */
export function installAnchorTracking(): void {
  if (installed || typeof window === "undefined") return;
  installed = true;
  window.addEventListener("pointerdown", (e) => record(e.target), true);
  window.addEventListener(
    "keydown",
    (e) => {
      if (e.key === "Enter" || e.key === " ") record(document.activeElement);
    },
    true,
  );
}
