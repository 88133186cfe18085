// Where the native Asana view goes and when it must hide: pure rectangle
// work, kept apart from the DOM so that it can be tested on plain numbers.

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface PaneRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** What the page draws over the pane: dialogs, menus, lists and popovers. */
export const COVER_SELECTOR =
  "[role=dialog], [role=menu], [role=listbox], [data-options-menu], [data-due-calendar], [data-status-dropdown], [data-slot-popover]";

/** Escape leaves the pane open while one of these takes it. */
export const ESCAPE_TAKEN_SELECTOR = "[data-slot-popover], [role=dialog]";

/** Whether two boxes share an area; touching edges do not. */
export function overlaps(a: Box, b: Box): boolean {
  return a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;
}

/** Whether any of the drawn boxes lies over the placeholder. */
export function isCovered(placeholder: Box, drawn: Iterable<Box>): boolean {
  for (const box of drawn) if (overlaps(box, placeholder)) return true;
  return false;
}

/**
 * The placeholder's viewport box as the shell takes it: whole CSS pixels,
 * the edges rounded so that neighbouring views meet, never smaller than 1×1.
 */
export function paneRect(box: Box): PaneRect {
  const x = Math.round(box.left);
  const y = Math.round(box.top);
  return {
    x,
    y,
    width: Math.max(1, Math.round(box.right) - x),
    height: Math.max(1, Math.round(box.bottom) - y),
  };
}

export function sameRect(a: PaneRect | null, b: PaneRect): boolean {
  return a !== null && a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;
}
