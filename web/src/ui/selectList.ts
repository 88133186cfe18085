// Where the open list of a searchable select goes, and how its highlight
// moves: pure helpers of SearchableSelect.

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

const GAP = 4;
const MARGIN = 8;
const ROW = 40;

/** The height the list is expected to take: up to 8 rows, plus the search field or the list's padding. */
export function expectedListHeight(matches: number, searchable: boolean): number {
  return Math.min(8, Math.max(1, matches)) * ROW + (searchable ? 60 : 8);
}

/**
 * The list's top left corner: 4 px under the button, or above it when it
 * would pass the window's bottom margin and fits above; a list wider than the
 * button under a button in the window's right half lines up with the
 * button's right edge; it stays 8 px inside the window.
 */
export function placeList(
  button: Box,
  listWidth: number,
  matches: number,
  searchable: boolean,
  viewport: { width: number; height: number },
): { left: number; top: number } {
  const height = expectedListHeight(matches, searchable);
  let top = button.top + button.height + GAP;
  const above = button.top - GAP - height;
  if (top + height > viewport.height - MARGIN && above > MARGIN) top = above;
  let left = button.left;
  if (listWidth > button.width && button.left + button.width / 2 > viewport.width / 2) {
    left = button.left + button.width - listWidth;
  }
  left = Math.max(MARGIN, Math.min(left, viewport.width - MARGIN - listWidth));
  return { left, top };
}

/** The next highlighted index, cyclic through `count` options; -1 when there are none. */
export function stepHighlight(current: number, count: number, step: 1 | -1): number {
  if (count <= 0) return -1;
  if (current < 0 || current >= count) return step > 0 ? 0 : count - 1;
  return (current + step + count) % count;
}
