// The label column's width: chosen by dragging its edge, kept on this
// machine, and always within the bounds that keep names and the track usable.

export const SIDEBAR_WIDTH_KEY = "tidemarrow.sidebarWidth";
export const SIDEBAR_MIN = 280;
export const SIDEBAR_MAX = 560;
export const SIDEBAR_DEFAULT = 312;
export const SIDEBAR_KEY_STEP = 16;

export const clampSidebarWidth = (width: number) => Math.min(SIDEBAR_MAX, Math.max(SIDEBAR_MIN, Math.round(width)));

/** The stored width when it is a number other than 0, within bounds; else the default. */
export function storedSidebarWidth(text: string | null, fallback: number): number {
  if (text == null || text.trim() === "") return fallback;
  const n = Number(text);
  if (!Number.isFinite(n) || n === 0) return fallback;
  return clampSidebarWidth(n);
}
