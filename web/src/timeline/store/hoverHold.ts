// While the view moves under a resting pointer (a wheel pan or zoom, a drag
// to pan), the bars pass under the pointer one after another, and each
// crossing would light one task and dim the others: a style and layering
// pass over the whole track in the middle of the move, frame after frame.
// So while the view moves the hover look is held (see BarViewStore's
// holdHover); once the view has rested a moment it shows the hover where the
// pointer is then. The bars still hear the pointer: a press right after a
// wheel lands on the bar under it.

import type { BarViewStore } from "./barViewStore";

/** The view counts as moving until it has rested this long. */
export const VIEW_REST_MS = 150;

const HOLDER = "view";

export class HoverHold {
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly barView: BarViewStore) {}

  /** The mark each step of a move leaves. */
  moved = (): void => {
    if (this.timer != null) clearTimeout(this.timer);
    else this.barView.holdHover(true, HOLDER);
    this.timer = setTimeout(this.rest, VIEW_REST_MS);
  };

  /** Lets the hover follow the pointer again (the view rested, or the screen goes). */
  rest = (): void => {
    if (this.timer != null) clearTimeout(this.timer);
    this.timer = null;
    this.barView.holdHover(false, HOLDER);
  };
}
