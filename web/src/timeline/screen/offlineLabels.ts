// Which Offline bars leave out their "Offline" label: of an evening and the
// next morning that touch, the two are drawn as one bar, and only one of
// them may say so. The wider says it, so that the word fits (a short evening
// beside a long morning would otherwise show an "O" and hide the rest).

import type { Slot } from "../../transport/records";
import { offlineKind } from "../layout/offline";
import { spanOf, startOf } from "../layout/slotPredicates";

/** The ids of a row's Offline bars that show no label. */
export function hiddenOfflineLabels(slots: readonly Slot[]): ReadonlySet<string> {
  const eveningsByEnd = new Map<number, Slot>();
  for (const s of slots) if (offlineKind(s) === "evening") eveningsByEnd.set(spanOf(s)[1], s);
  const hidden = new Set<string>();
  for (const morning of slots) {
    if (offlineKind(morning) !== "morning") continue;
    const evening = eveningsByEnd.get(startOf(morning));
    if (!evening || evening.id === morning.id) continue;
    // A tie leaves the label on the evening, where the joined bar begins.
    hidden.add(morning.durationMs > evening.durationMs ? evening.id : morning.id);
  }
  return hidden;
}
