// Where the account card goes: under the account button, right edges lined
// up, moved above the button or clamped when it does not fit the window.

export const CARD_WIDTH = 392;
const GAP = 8;
const MARGIN = 8;

export function placeCard(
  button: { left: number; top: number; width: number; height: number },
  cardHeight: number,
  viewport: { width: number; height: number },
): { left: number; top: number } {
  const height = Math.min(cardHeight, viewport.height - 2 * MARGIN);
  let top = button.top + button.height + GAP;
  if (top + height > viewport.height - MARGIN) {
    const above = button.top - GAP - height;
    top = above >= MARGIN ? above : Math.max(MARGIN, Math.min(top, viewport.height - MARGIN - height));
  }
  const right = button.left + button.width;
  const left = Math.max(MARGIN, Math.min(right - CARD_WIDTH, viewport.width - MARGIN - CARD_WIDTH));
  return { left, top };
}
