// One row's slots in order of start ("a train"), with the queries the
// screen asks of it: the slots of a time window, and those under an instant.

import type { Slot } from "../../transport/records";
import { effectiveLength, spanOf } from "../layout/slotPredicates";
import { slotStart } from "../../transport/records";

export interface TrainIndex {
  id: string;
  slots: Slot[];
  starts: Float64Array;
  /** The longest span in the row: how far back a slot can start and still reach a window. */
  maxLength: number;
  /** The row's slots as the snapshot lists them (the index compares them to reuse the train). */
  source: readonly Slot[];
  /**
   * A drag's view of a row whose fixed slots (Offline time, missed work) are
   * those of this train: the bars' marks, which read only those, are the same.
   */
  marksFrom?: TrainIndex;
}

/** A row's slots in order of start, their starts, and its longest span. */
function laidOut(slots: readonly Slot[]): Pick<TrainIndex, "slots" | "starts" | "maxLength"> {
  const withStart = slots.map((s) => ({ s, t: slotStart(s) }));
  withStart.sort((a, b) => a.t - b.t || a.s.sortOrder - b.s.sortOrder);
  let maxLength = 0;
  for (const { s } of withStart) maxLength = Math.max(maxLength, effectiveLength(s), s.durationMs || 0);
  return { slots: withStart.map((x) => x.s), starts: Float64Array.from(withStart.map((x) => x.t)), maxLength };
}

/**
 * A row's train, put in order when first read: a team's snapshot holds tens
 * of thousands of slots, and the first bars wait for the rows in view only,
 * not for every row of the team to be sorted.
 */
class Train implements TrainIndex {
  private laid: Pick<TrainIndex, "slots" | "starts" | "maxLength"> | null = null;

  constructor(
    readonly id: string,
    readonly source: Slot[],
  ) {}

  private get order() {
    return (this.laid ??= laidOut(this.source));
  }

  get slots(): Slot[] {
    return this.order.slots;
  }

  get starts(): Float64Array {
    return this.order.starts;
  }

  get maxLength(): number {
    return this.order.maxLength;
  }
}

export function trainOf(id: string, slots: Slot[]): TrainIndex {
  return new Train(id, slots);
}

/**
 * The slots of the row that span the instant, each with the half of it the
 * instant lies in ("id:0", "id:1"), joined: what a drop at the instant
 * depends on. Found from the sorted starts, not by scanning the row.
 */
export function slotsUnderKey(train: TrainIndex, t: number): string {
  const out: string[] = [];
  const first = firstAtOrAfter(train.starts, t - train.maxLength);
  for (let i = first; i < train.slots.length && train.starts[i]! <= t; i++) {
    const [a, b] = spanOf(train.slots[i]!);
    if (a <= t && t < b) out.push(`${train.slots[i]!.id}:${t >= a + Math.floor((b - a) / 2) ? 1 : 0}`);
  }
  return out.join(",");
}

function firstAtOrAfter(starts: Float64Array, t: number): number {
  let lo = 0;
  let hi = starts.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (starts[mid]! < t) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** The slots of a row that end at or after `from` and start at or before `to`, plus the always-drawn ones. */
export function slotsInWindow(train: TrainIndex, from: number, to: number, always: ReadonlySet<string> = new Set()): Slot[] {
  const out: Slot[] = [];
  const first = firstAtOrAfter(train.starts, from - train.maxLength);
  for (let i = first; i < train.slots.length && train.starts[i]! <= to; i++) {
    const s = train.slots[i]!;
    const end = train.starts[i]! + Math.max(s.durationMs || 0, 0);
    if (end >= from) out.push(s);
  }
  if (always.size > 0) {
    for (const s of train.slots) if (always.has(s.id) && !out.includes(s)) out.push(s);
  }
  return out;
}
