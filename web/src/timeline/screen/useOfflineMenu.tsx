// The screen's side of the Offline menu: the menu description built when an
// Offline bar reports a right-click, and the choices run as queued edits.

import { useCallback, useState } from "react";
import type { Slot } from "../../transport/records";
import { isAdminOverSlot, type RoleScope } from "../../permissions/roleRules";
import type { EditRunner } from "../edits/editRunner";
import { offlineMenuEdit, type OfflineMenuChoice } from "../edits/offlineActions";
import { rowOfSlot, slotById } from "../edits/snapshotEdits";
import type { TimelineStore } from "../store/timelineStore";
import { offlineMenuFor, type OfflineMenuState } from "../view/offlineMenu";
import { OfflineMenu } from "./OfflineMenu";

export function useOfflineMenu(store: TimelineStore, runner: EditRunner, scope: () => RoleScope) {
  const [menu, setMenu] = useState<OfflineMenuState | null>(null);

  const open = useCallback(
    (slot: Slot, x: number, y: number, instant: number) => {
      const data = store.getState().data;
      const shown = slotById(data, slot.id);
      if (!data || !shown) return;
      setMenu(offlineMenuFor(store.getState().calendar, shown, rowOfSlot(data, shown), x, y, instant));
    },
    [store],
  );
  const close = useCallback(() => setMenu(null), []);

  const choose = (slotId: string, choice: OfflineMenuChoice) => {
    const data = store.getState().data;
    const slot = slotById(data, slotId);
    if (!data || !slot) return;
    void runner.run(offlineMenuEdit(slot, rowOfSlot(data, slot), choice, isAdminOverSlot(scope(), slot.assigneeId)));
  };

  const element = menu && (
    <OfflineMenu
      menu={menu}
      onClose={close}
      onSplit={(id, at) => choose(id, { kind: "split", at })}
      onMerge={(id, otherId) => choose(id, { kind: "merge", otherId })}
      onApply={(id) => choose(id, { kind: "apply" })}
    />
  );
  return { open, element };
}
