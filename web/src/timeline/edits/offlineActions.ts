// The Offline menu's edits: split a daily Offline slot, merge it with a
// touching one, or copy its day's layout to the coming working days. Each is
// queued, sends one command, and is undone by putting the row back as it was.

import type { Slot } from "../../transport/records";
import { splitOfflinePreview } from "../layout/offline";
import type { EditAction } from "./editActions";
import type { EditPorts } from "./ports";
import { copySlots, replaceRows } from "./snapshotEdits";

export type OfflineMenuChoice =
  | { kind: "split"; at: number }
  | { kind: "merge"; otherId: string }
  | { kind: "apply" };

/** `row` is the slot's row as shown when the choice was made; `byAdmin` whether the viewer acts as an admin for its person. */
export function offlineMenuEdit(slot: Slot, row: readonly Slot[], choice: OfflineMenuChoice, byAdmin: boolean): EditAction {
  const before = copySlots(row);
  const send = (ports: EditPorts) => {
    switch (choice.kind) {
      case "split":
        return ports.api.splitDelta(slot.id, choice.at, byAdmin);
      case "merge":
        return ports.api.mergeDeltas(slot.id, choice.otherId, byAdmin);
      case "apply":
        return ports.api.applyDeltasForFuture(slot.id, byAdmin);
    }
  };
  return {
    name: `offline-${choice.kind}`,
    queued: true,
    // Only the split is drawn before the answer: the other two lay days the page cannot foresee.
    optimistic:
      choice.kind === "split" ? (s) => replaceRows(s, [slot.rowId], splitOfflinePreview(before, slot.id, choice.at)) : undefined,
    async perform(ports) {
      await ports.commit(() => send(ports));
      return [{ kind: "train", slots: before }];
    },
  };
}

