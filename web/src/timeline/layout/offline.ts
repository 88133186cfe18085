// Daily Offline slots on the page: their kinds and edges, and the previews of
// pulling an edge, moving a lunch and splitting, with the texts that refuse.

import type { Slot } from "../../transport/records";
import { appToPersonMs, dayBounds, personToAppMs, rowDayEnd, type Calendar } from "./calendar";
import { DAY_MS, QUANTUM_MS } from "./constants";
import { byStartThenOrder } from "./holes";
import { normalizeRow } from "./normalizeRow";
import { makePieceId, placeDuration } from "./placement";
import { dayMidnight, effectiveLength, isFixed, isMovable, isObstacle, isOffline, isPast, spanOf, startOf, taskIdOf, withSpan } from "./slotPredicates";
import type { Span } from "./span";

export const MORNING_EDGE_MESSAGE = "A morning Offline starts at the day start: its left edge can't move";
export const EVENING_EDGE_MESSAGE = "An evening Offline ends at the next day start: its right edge can't move";
export const NO_PARTNER_MESSAGE = "An Offline edge moves together with another Offline slot within 24 hours";
export const BLOCKED_MESSAGE = "A locked or off-duty slot is in the way";
export const PLANNING_EDGE_MESSAGE = "After the planning edge, today's Offline slots can't be changed";

export type OfflineKind = "morning" | "lunch" | "evening";

export function offlineKind(slot: Slot): OfflineKind | null {
  return slot.delta === "morning" || slot.delta === "lunch" || slot.delta === "evening" ? slot.delta : null;
}

export const isLunchOffline = (slot: Slot) => offlineKind(slot) === "lunch";

export function movableOfflineEdges(slot: Slot): { left: boolean; right: boolean } {
  const kind = offlineKind(slot);
  return { left: kind !== "morning", right: kind !== "evening" };
}

export function joinedOfflineEdges(slot: Slot, row: readonly Slot[]): { left: boolean; right: boolean } {
  const kind = offlineKind(slot);
  if (!isOffline(slot)) return { left: false, right: false };
  const [s, e] = spanOf(slot);
  const left = kind === "morning" && row.some((o) => o.id !== slot.id && offlineKind(o) === "evening" && spanOf(o)[1] === s);
  const right = kind === "evening" && row.some((o) => o.id !== slot.id && offlineKind(o) === "morning" && startOf(o) === e);
  return { left, right };
}

const dayStartOfSlot = (cal: Calendar, s: Slot) => dayBounds(cal, s.assigneeId, startOf(s))[0];

export function offlineNeighbours(cal: Calendar, slot: Slot, row: readonly Slot[]): { left: Slot | null; right: Slot | null } {
  if (!isOffline(slot)) return { left: null, right: null };
  const [s, e] = spanOf(slot);
  const day = dayStartOfSlot(cal, slot);
  const same = row.filter((o) => o.id !== slot.id && isOffline(o) && dayStartOfSlot(cal, o) === day);
  return { left: same.find((o) => spanOf(o)[1] === s) ?? null, right: same.find((o) => startOf(o) === e) ?? null };
}

const roundQuantum = (t: number) => Math.floor((t + QUANTUM_MS / 2) / QUANTUM_MS) * QUANTUM_MS;

export function splitOfflinePreview(row: readonly Slot[], id: string, at: number): Slot[] {
  const slot = row.find((s) => s.id === id);
  const kind = slot ? offlineKind(slot) : null;
  if (!slot || !kind) return [...row];
  const [s, e] = spanOf(slot);
  const c = roundQuantum(at);
  if (!(c > s && c < e)) return [...row];
  const left = { ...withSpan(slot, s, c - s), delta: kind === "evening" ? "lunch" : kind };
  const right = { ...withSpan(slot, c, e - c), id: `${slot.id}~split`, delta: kind === "morning" ? "lunch" : kind };
  return [...row.filter((x) => x.id !== id), left, right];
}

export function planningEdgeRefusal(
  cal: Calendar,
  before: readonly Slot[],
  after: readonly Slot[],
  now: number,
  edgeMinutes: number | null,
): string | null {
  if (edgeMinutes == null) return null;
  const first = before[0] ?? after[0];
  if (!first) return null;
  const person = first.assigneeId;
  const edge = personToAppMs(cal, person, dayMidnight(appToPersonMs(cal, person, now)) + edgeMinutes * 60_000);
  if (now < edge) return null;
  const [a, o] = dayBounds(cal, person, now);
  const key = (list: readonly Slot[]) =>
    list
      .filter(isOffline)
      .map((s) => {
        const [x, y] = spanOf(s);
        return [Math.max(x, a), Math.min(y, o)] as const;
      })
      .filter(([x, y]) => y > x)
      .sort((p, q) => p[0] - q[0] || p[1] - q[1])
      .map(([x, y]) => `${x}-${y}`)
      .join(",");
  return key(before) === key(after) ? null : PLANNING_EDGE_MESSAGE;
}

export interface EdgeMove {
  row: Slot[];
  error?: string;
}

const minimumOf = (s: Slot) => (offlineKind(s) === "lunch" ? 0 : QUANTUM_MS);
const endGap = (s: Slot) => (offlineKind(s) === "morning" ? 0 : QUANTUM_MS);

export function moveOfflineEdge(
  cal: Calendar,
  row: readonly Slot[],
  id: string,
  isRight: boolean,
  at: number,
  now: number,
  edgeMinutes: number | null,
): EdgeMove {
  const o = row.find((s) => s.id === id);
  if (!o || !isOffline(o)) return { row: [...row] };
  const kind = offlineKind(o);
  if (!isRight && kind === "morning") return { row: [...row], error: MORNING_EDGE_MESSAGE };
  if (isRight && kind === "evening") return { row: [...row], error: EVENING_EDGE_MESSAGE };
  const [s, c] = spanOf(o);
  const f = roundQuantum(at);
  let p = isRight ? f - c : s - f;
  p = Math.max(p, -Math.max(0, c - s - minimumOf(o)));
  if (p === 0) return { row: [...row] };
  const [m, h] = dayBounds(cal, o.assigneeId, s);

  const candidates = row.filter((x) => x.id !== id && isOffline(x) && !isPast(x, now) && (p < 0 || spanOf(x)[1] > now));
  const pick = (pred: (x: Slot) => boolean, better: (x: Slot, y: Slot) => boolean) =>
    candidates.filter(pred).reduce<Slot | null>((best, x) => (best == null || better(x, best) ? x : best), null);
  const rightN = pick((x) => startOf(x) >= c && startOf(x) < c + DAY_MS, (x, y) => startOf(x) < startOf(y));
  const leftN = pick((x) => spanOf(x)[1] > s - DAY_MS && spanOf(x)[1] <= s, (x, y) => spanOf(x)[1] > spanOf(y)[1]);
  const partners: { t: Slot; same: boolean }[] = [];
  const sameSide = isRight ? rightN : leftN;
  const farSide = isRight ? leftN : rightN;
  if (sameSide) partners.push({ t: sameSide, same: true });
  if (farSide) partners.push({ t: farSide, same: false });

  let blocked = false;
  for (const { t, same } of partners) {
    const [l, d] = spanOf(t);
    const leftMoves = (isRight && same) || (!isRight && !same);
    const edges = movableOfflineEdges(t);
    if (leftMoves ? !edges.left : !edges.right) continue;
    const [tm, th] = dayBounds(cal, t.assigneeId, l);
    if (tm !== m) continue;
    let x = p;
    if (x > 0) {
      x = Math.min(x, d - l - minimumOf(t));
      x = isRight ? Math.min(x, h - c - endGap(o)) : Math.min(x, s - m - QUANTUM_MS);
    }
    if (x < 0) {
      x = leftMoves ? Math.max(x, -Math.max(0, l - tm - QUANTUM_MS)) : Math.max(x, -Math.max(0, th - d - endGap(t)));
      if (!same) x = isRight ? Math.max(x, -Math.max(0, s - d)) : Math.max(x, -Math.max(0, l - c));
    }
    if (x === 0 || Math.sign(x) !== Math.sign(p)) continue;

    const oSpan: Span = isRight ? [s, c + x] : [s - x, c];
    const tSpan: Span = leftMoves ? [l + x, d] : [l, d - x];
    const list = row.filter((y) => y.id !== id && y.id !== t.id);
    if (oSpan[1] > oSpan[0]) list.push(withSpan(o, oSpan[0], oSpan[1] - oSpan[0]));
    if (tSpan[1] > tSpan[0]) list.push(withSpan(t, tSpan[0], tSpan[1] - tSpan[0]));

    const ranges: Span[] = [];
    if (oSpan[1] > c) ranges.push([c, oSpan[1]]);
    if (tSpan[1] > d) ranges.push([d, tSpan[1]]);
    ranges.sort((a, b) => a[0] - b[0]);
    const today = dayMidnight(now);
    let stop = false;
    for (const [r0, r1] of ranges) {
      let n = r1;
      const order = list
        .map((y, i) => ({ y, i }))
        .filter(({ y }) => !isOffline(y) && startOf(y) >= r0)
        .sort((a, b) => byStartThenOrder(a.y, b.y));
      for (const { y, i } of order) {
        const ys = startOf(list[i]!);
        if (ys >= n) break;
        if (isMovable(y) || (y.status === "done" && ys >= today)) {
          list[i] = withSpan(y, n, effectiveLength(y));
          n += effectiveLength(y);
        } else if (y.status === "done") {
          continue;
        } else {
          stop = true;
          break;
        }
      }
      if (stop) break;
    }
    if (stop) {
      blocked = true;
      continue;
    }
    const result = normalizeRow(cal, list.sort(byStartThenOrder));
    const refusal = planningEdgeRefusal(cal, row, result, now, edgeMinutes);
    return refusal ? { row: [...row], error: refusal } : { row: result };
  }
  return { row: [...row], error: blocked ? BLOCKED_MESSAGE : NO_PARTNER_MESSAGE };
}

export function freeRangeAround(cal: Calendar, row: readonly Slot[], d0: number, from: number, to: number, skip: readonly string[]): [number, number] {
  let lo = d0;
  let hi = rowDayEnd(cal, row, d0);
  for (const s of row) {
    if (!isFixed(s) || skip.includes(s.id)) continue;
    const [a, b] = spanOf(s);
    if (b <= from) lo = Math.max(lo, b);
    if (a >= to) hi = Math.min(hi, a);
  }
  return [lo, hi];
}

export function movableStartingIn(row: readonly Slot[], from: number, to: number): Slot[] {
  return row.filter((s) => isMovable(s) && startOf(s) >= from && startOf(s) < to).sort(byStartThenOrder);
}

/** Lays slots again from the cursor, keeping the free time that lay before each. */
export function relayKeepingGaps(cal: Calendar, before: readonly Slot[], listIn: readonly Slot[], toLay: readonly Slot[], cursorIn: number, prevEndIn: number): Slot[] {
  const fixed = before.filter(isFixed).map(spanOf);
  const freeBetween = (x: number, y: number) => {
    let covered = 0;
    for (const [a, b] of fixed) covered += Math.max(0, Math.min(b, y) - Math.max(a, x));
    return Math.max(0, y - x - covered);
  };
  const list = [...listIn];
  const blockers: Span[] = [];
  const busy: Span[] = [];
  for (const s of list) if (isFixed(s)) (isObstacle(s) ? blockers : busy).push(spanOf(s));
  const used = new Set([...before.map((s) => s.id), ...list.map((s) => s.id)]);
  const person = before[0]?.assigneeId ?? "";
  let cursor = cursorIn;
  let prevEnd = prevEndIn;
  for (const slot of toLay) {
    const [t, n] = spanOf(slot);
    const gap = freeBetween(prevEnd, t);
    if (gap > 0) {
      const pieces = placeDuration(cal, cursor, gap, blockers, busy, false, person);
      if (pieces.length > 0) cursor = pieces[pieces.length - 1]![1];
    }
    const pieces = placeDuration(cal, cursor, effectiveLength(slot), blockers, busy, false, person);
    pieces.forEach(([a, b], i) =>
      list.push(i === 0 ? withSpan(slot, a, b - a) : { ...withSpan(slot, a, b - a), id: makePieceId(slot, a, used), partOf: taskIdOf(slot) }),
    );
    if (pieces.length > 0) cursor = pieces[pieces.length - 1]![1];
    prevEnd = Math.max(prevEnd, n);
  }
  return list;
}

export function moveLunchOffline(cal: Calendar, row: readonly Slot[], id: string, at: number, now: number): Slot[] {
  const lunch = row.find((s) => s.id === id);
  if (!lunch || !isLunchOffline(lunch)) return [...row];
  const d0 = dayStartOfSlot(cal, lunch);
  const [o, s] = spanOf(lunch);
  const len = s - o;
  const [lo, hi] = freeRangeAround(cal, row, d0, o, s, [id]);
  const lowest = Math.max(lo, d0 + QUANTUM_MS);
  const highestEnd = Math.min(hi, rowDayEnd(cal, row, d0) - QUANTUM_MS);
  if (highestEnd - len < lowest) return [...row];
  const requested = d0 + roundQuantum(at - d0);
  const start = Math.min(Math.max(requested, lowest), highestEnd - len);
  if (start === o) return [...row];
  const g = Math.max(lo, Math.ceil(now / QUANTUM_MS) * QUANTUM_MS);
  const movers = movableStartingIn(row, g, hi);
  const moverIds = new Set(movers.map((m) => m.id));
  const list = [...row.filter((x) => x.id !== id && !moverIds.has(x.id)), withSpan(lunch, start, len)];
  return normalizeRow(cal, relayKeepingGaps(cal, row, list, movers, g, g).sort(byStartThenOrder));
}
