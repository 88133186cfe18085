import type { Slot } from "../../transport/records";
import { effectiveLength, startOf, taskIdOf } from "../layout/slotPredicates";

const needle = (text: string) => text.trim().toLowerCase();

/** Task ids of the slots whose title holds the text; null for an empty text. */
export function searchGroups(slots: readonly Slot[], text: string): Set<string> | null {
  const n = needle(text);
  if (n === "") return null;
  const groups = new Set<string>();
  for (const s of slots) if (s.title.toLowerCase().includes(n)) groups.add(taskIdOf(s));
  return groups;
}

/** The match to jump to: the first-starting one that has not ended, else the last-starting. */
export function searchTarget(slots: readonly Slot[], text: string, now: number): Slot | null {
  const n = needle(text);
  if (n === "") return null;
  let upcoming: Slot | null = null;
  let latest: Slot | null = null;
  for (const s of slots) {
    if (!s.title.toLowerCase().includes(n)) continue;
    const start = startOf(s);
    if (start + effectiveLength(s) > now && (!upcoming || start < startOf(upcoming))) upcoming = s;
    if (!latest || start > startOf(latest)) latest = s;
  }
  return upcoming ?? latest;
}
