// What a row reports to the screen.

import type { BarActions } from "../SlotBarContext";

/**
 * Everything a row and its bars report, as one object the screen makes once
 * per session: the bars' actions and the row's own (drag, new slot, focus).
 */
export interface RowActions extends BarActions {
  dragMove?: (slotId: string, x: number, y: number, left: number, copy: boolean) => void;
  /** A press on a draggable bar, before it has moved far enough to drag. */
  dragPress?: (slotId: string) => void;
  dragStop?: () => void;
  drop?: (slotId: string) => void;
  createAt?: (trainId: string, start: number, length: number) => void;
  focusToggle: (personId: string) => void;
  /** Opens or closes the branch of a lead's reports. */
  toggleBranch?: (personId: string) => void;
  /** A press on the label column outside its controls: may start dragging the person. */
  personPress?: (personId: string, press: PointerEvent) => void;
  /** Instant under a client x on the track. */
  timeAtX: (clientX: number) => number | null;
}
