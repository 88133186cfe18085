// Laying a length into working time around blockers, busy spans and days off.

import type { Slot } from "../../transport/records";
import { firstDayOffStart, isDayOffAt, nextDayStart, type Calendar } from "./calendar";
import { PLACEMENT_STEPS, QUANTUM_MS } from "./constants";
import { taskIdOf } from "./slotPredicates";
import type { Span } from "./span";

/**
 * The pieces that hold `length` from `start` on. Blockers cut a piece; a busy
 * span is never cut around: the piece is tried again after it.
 */
export function placeDuration(
  cal: Calendar,
  start: number,
  length: number,
  blockers: readonly Span[],
  busy: readonly Span[],
  ignoreDaysOff: boolean,
  personId: string = "",
): Span[] {
  let cursor = start;
  let remaining = Math.max(length, QUANTUM_MS);
  const pieces: Span[] = [];
  for (let step = 0; step < PLACEMENT_STEPS && remaining > 0; step++) {
    if (!ignoreDaysOff && isDayOffAt(cal, personId, cursor)) {
      cursor = nextDayStart(cal, personId, cursor);
      continue;
    }
    const holder = blockers.find(([a, b]) => a <= cursor && cursor < b);
    if (holder) {
      cursor = holder[1];
      continue;
    }
    let end = cursor + remaining;
    for (const [a] of blockers) if (a > cursor && a < end) end = a;
    if (!ignoreDaysOff) {
      const off = firstDayOffStart(cal, personId, cursor, end);
      if (off != null) end = off;
    }
    let pushTo: number | null = null;
    for (const [a, b] of busy) if (a < end && b > cursor) pushTo = Math.max(pushTo ?? b, b);
    if (pushTo != null) {
      cursor = pushTo;
      continue;
    }
    pieces.push([cursor, end]);
    remaining -= end - cursor;
    cursor = end;
  }
  return pieces;
}

/** A fresh id for a piece of the slot's task starting at pieceStart; it joins usedIds. */
export function makePieceId(slot: Slot, pieceStart: number, usedIds: Set<string>): string {
  const base = `${taskIdOf(slot)}~${Math.round(pieceStart)}`;
  let id = base;
  for (let n = 1; usedIds.has(id); n++) id = `${base}-${n}`;
  usedIds.add(id);
  return id;
}
