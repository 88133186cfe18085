// Which slot the working-on-it question watches: the one whose Asana pane is
// open, else the selected one while its details card is open. Inside the
// desktop shell a slot linked to Asana shows no card (its pane shows it
// instead), so there it counts only through the pane.

import type { Slot } from "../../transport/records";

export interface SlotInViewInputs {
  /** The slot the open Asana pane shows; null while it is closed or shows a page of no slot. */
  paneSlotId: string | null;
  /** The slot whose details card is open, by id. */
  selectedId: string | null;
  slots: ReadonlyMap<string, Slot> | undefined;
  insideShell: boolean;
}

export function slotInView({ paneSlotId, selectedId, slots, insideShell }: SlotInViewInputs): Slot | null {
  const inPane = paneSlotId !== null ? slots?.get(paneSlotId) : undefined;
  if (inPane) return inPane;
  const selected = selectedId !== null ? slots?.get(selectedId) : undefined;
  if (!selected || (selected.asanaGid !== "" && insideShell)) return null;
  return selected;
}
