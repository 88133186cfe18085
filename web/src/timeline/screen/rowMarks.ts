// The marks a bar shows that depend on the rest of its row: an Offline edge
// joined to the next day's Offline, and the days the same task was missed.
// Read from the row's fixed slots once, then answered per bar without looking
// at the row again.

import type { Slot } from "../../transport/records";
import { formatDate } from "../../clock/formats";
import { offlineKind } from "../layout/offline";
import { isOffline, spanOf, startOf } from "../layout/slotPredicates";
import { slotStart } from "../../transport/records";

export interface SlotMarks {
  joins: { left: boolean; right: boolean };
  missedDays: string[] | undefined;
}

const NO_JOINS = { left: false, right: false } as const;

interface RowFacts {
  eveningEnds: Set<number>;
  morningStarts: Set<number>;
  missedByGid: Map<string, string[]>;
  missedByTitle: Map<string, string[]>;
}

function factsOf(slots: readonly Slot[]): RowFacts {
  const facts: RowFacts = { eveningEnds: new Set(), morningStarts: new Set(), missedByGid: new Map(), missedByTitle: new Map() };
  const note = (map: Map<string, string[]>, key: string, label: string) => {
    const labels = map.get(key);
    if (!labels) map.set(key, [label]);
    else if (!labels.includes(label)) labels.push(label);
  };
  for (const s of slots) {
    const kind = offlineKind(s);
    if (kind === "evening") facts.eveningEnds.add(spanOf(s)[1]);
    else if (kind === "morning") facts.morningStarts.add(startOf(s));
    if (s.status !== "missed") continue;
    const label = formatDate(slotStart(s));
    if (s.asanaGid) note(facts.missedByGid, s.asanaGid, label);
    note(facts.missedByTitle, s.title, label);
  }
  return facts;
}

/**
 * The marks of each slot of a row (in the row's order), as the same objects
 * on every call for the same slot, so that memoised bars see unchanged
 * properties.
 */
export function rowMarks(slots: readonly Slot[]): (slot: Slot) => SlotMarks {
  let facts: RowFacts | null = null;
  const made = new WeakMap<Slot, SlotMarks>();
  return (slot) => {
    let marks = made.get(slot);
    if (marks) return marks;
    facts ??= factsOf(slots);
    let joins: SlotMarks["joins"] = NO_JOINS;
    if (isOffline(slot)) {
      const kind = offlineKind(slot);
      const [s, e] = spanOf(slot);
      joins = { left: kind === "morning" && facts.eveningEnds.has(s), right: kind === "evening" && facts.morningStarts.has(e) };
    }
    let missedDays: string[] | undefined;
    if (slot.status !== "missed" && slot.status !== "done" && !slot.delta) {
      const labels = slot.asanaGid ? facts.missedByGid.get(slot.asanaGid) : facts.missedByTitle.get(slot.title);
      missedDays = labels && labels.length > 0 ? [...labels] : undefined;
    }
    marks = { joins, missedDays };
    made.set(slot, marks);
    return marks;
  };
}
