// Holes: a gap inside a task that is kept open after one of its pieces, and
// its filling once another task has moved into it.

import type { Slot } from "../../transport/records";
import { firstDayOffStart, isDayOffAt, nextDayStart, type Calendar } from "./calendar";
import { CALENDAR_STEPS, QUANTUM_MS } from "./constants";
import { makePieceId } from "./placement";
import { effectiveLength, isMovable, spanOf, startOf, taskIdOf, withSpan } from "./slotPredicates";
import type { Span } from "./span";

export function byStartThenOrder(a: Slot, b: Slot): number {
  return startOf(a) - startOf(b) || a.sortOrder - b.sortOrder;
}

function freeSpansOfGap(cal: Calendar, personId: string, gapStart: number, gapEnd: number, others: readonly Span[]): Span[] {
  const spans: Span[] = [];
  let p = gapStart;
  for (let step = 0; step < CALENDAR_STEPS && p < gapEnd; step++) {
    if (isDayOffAt(cal, personId, p)) {
      p = nextDayStart(cal, personId, p);
      continue;
    }
    const inside = others.find(([a, b]) => a <= p && p < b);
    if (inside) {
      p = inside[1];
      continue;
    }
    let end = gapEnd;
    for (const [a] of others) if (a > p && a < end) end = a;
    const off = firstDayOffStart(cal, personId, p, end);
    if (off != null) end = off;
    spans.push([p, end]);
    p = end;
  }
  return spans;
}

/** Fills the holes that another task has moved into with the task's own later time (the calendar's open holes and `extra`). */
export function closeHoles(cal: Calendar, row: readonly Slot[], extra: readonly string[] = []): { row: Slot[]; closed: string[] } {
  const ids = [...new Set([...cal.openHoles, ...extra])];
  if (ids.length === 0) return { row: [...row], closed: [] };

  let r = [...row].sort(byStartThenOrder);
  const used = new Set(r.map((s) => s.id));
  const closed: string[] = [];

  for (const id of ids) {
    const piece = r.find((s) => s.id === id && isMovable(s));
    if (!piece) continue;
    const task = taskIdOf(piece);
    const parts = r.filter((s) => isMovable(s) && taskIdOf(s) === task).sort((a, b) => startOf(a) - startOf(b));
    const at = parts.indexOf(piece);
    if (at === parts.length - 1) continue;
    const later = parts.slice(at + 1);
    const gapStart = spanOf(piece)[1];
    const gapEnd = startOf(later[0]!);
    const intruded = r.some((s) => isMovable(s) && taskIdOf(s) !== task && startOf(s) >= gapStart && startOf(s) < gapEnd);
    if (!intruded) continue;
    closed.push(id);

    const others = r.filter((s) => taskIdOf(s) !== task).map(spanOf);
    const free = freeSpansOfGap(cal, piece.assigneeId, gapStart, gapEnd, others);
    let budget = Math.max(0, later.reduce((sum, s) => sum + effectiveLength(s), 0) - QUANTUM_MS);

    let grown: Slot = piece;
    const made: Slot[] = [];
    let filled = 0;
    for (const [a, b] of free) {
      if (budget <= 0) break;
      const amount = Math.min(b - a, budget);
      if (a === gapStart && made.length === 0) {
        grown = withSpan(grown, startOf(grown), effectiveLength(grown) + amount);
      } else {
        made.push({ ...withSpan(piece, a, amount), id: makePieceId(piece, a, used), partOf: task });
      }
      budget -= amount;
      filled += amount;
    }

    // Time taken into the gap leaves the later parts from their ends, last part first.
    const shortened = new Map<string, Slot | null>();
    for (let i = later.length - 1; i >= 0 && filled > 0; i--) {
      const part = later[i]!;
      const len = effectiveLength(part);
      const take = Math.min(len, filled);
      filled -= take;
      shortened.set(part.id, take >= len ? null : withSpan(part, startOf(part), len - take));
    }

    const next: Slot[] = [];
    for (const s of r) {
      if (s === piece) next.push(grown);
      else if (shortened.has(s.id)) {
        const kept = shortened.get(s.id);
        if (kept) next.push(kept);
      } else next.push(s);
    }
    r = [...next, ...made].sort(byStartThenOrder);
  }
  return { row: r, closed };
}
