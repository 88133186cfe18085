// The glue double-click at a bar's right edge: the movable slots after it
// are pulled up behind it (its own task first, then started work, then by
// deadline), as one queued edit; the tasks that then end late go to the feed.

import { useCallback } from "react";
import { CommandApi } from "../../transport/commandApi";
import { rowReplan } from "../edits/editActions";
import { rowOfSlot } from "../edits/snapshotEdits";
import { glueAfter } from "../gestures/glue";
import type { GestureKit } from "./gestureKit";

export function useGlueGesture(kit: GestureKit): (slotId: string) => void {
  const { deps: d, find } = kit;
  return useCallback((slotId: string) => {
    const slot = find(slotId);
    const data = d.current.data();
    if (!slot || !data) return;
    const row = rowOfSlot(data, slot);
    const res = glueAfter(d.current.calendar(), row, slotId);
    if (!res) return;
    void d.current.runner.run(
      rowReplan({
        name: "glue",
        rowIds: [slot.rowId],
        before: row,
        after: res.row,
        then: async () => {
          if (res.lateTasks.length === 0) return;
          await CommandApi.recordDeadlineIssues(res.lateTasks).catch(() => {});
          d.current.onUpdatesChanged?.();
        },
      }),
    );
  }, []);
}
