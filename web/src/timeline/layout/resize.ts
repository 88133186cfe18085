// Previews of a length change: a plain slot stretched up to the next fixed
// slot, and a piece of a split task that leaves or fills a hole.

import type { Slot } from "../../transport/records";
import { firstDayOffStart, isDayOffAt, type Calendar } from "./calendar";
import { DAY_MS, QUANTUM_MS } from "./constants";
import { mayOverlap, normalizeRow, startedInsideOffline } from "./normalizeRow";
import { makePieceId, placeDuration } from "./placement";
import {
  compareBySortOrder,
  effectiveLength,
  isFixed,
  isMovable,
  isObstacle,
  isOffline,
  snapDuration,
  spanOf,
  startOf,
  taskIdOf,
  withSpan,
} from "./slotPredicates";
import type { Span } from "./span";

/** The earliest start at or after t of a fixed slot other than `skip`. */
export function nextFixedStart(slots: readonly Slot[], t: number, skip: string): number | null {
  let best: number | null = null;
  for (const s of slots) {
    if (s.id === skip || !isFixed(s)) continue;
    const start = startOf(s);
    if (Number.isFinite(start) && start >= t && (best == null || start < best)) best = start;
  }
  return best;
}

export function resizeSlot(cal: Calendar, row: readonly Slot[], id: string, wanted: number, step: number = DAY_MS): Slot[] {
  const sorted = [...row].sort(compareBySortOrder);
  const slot = sorted.find((s) => s.id === id);
  if (!slot) return sorted.map((s) => ({ ...s }));
  let length = snapDuration(wanted, step);
  const start = startOf(slot);
  const limit = nextFixedStart(
    sorted.filter((s) => !mayOverlap(s, slot)),
    start + 1,
    id,
  );
  if (limit != null && start + length > limit) {
    // Stop at the next fixed slot in whole steps, never below one quantum.
    length = Math.max(Math.floor((limit - start) / step) * step, Math.min(step, limit - start), QUANTUM_MS);
  }
  const list = sorted.map((s) => (s.id === id ? withSpan(s, start, length) : s));
  return normalizeRow(cal, list, isMovable(slot) ? undefined : [id]);
}

export interface PieceResize {
  row: Slot[];
  /** Pieces after which the gap stays open as a hole. */
  holes: string[];
  /** The length the piece really got. */
  applied: number;
}

const sumLengths = (slots: readonly Slot[]) => slots.reduce((sum, s) => sum + effectiveLength(s), 0);

/** Offline time does not cut a task that already has work recorded inside it. */
function offlineBlocks(row: readonly Slot[], task: string, firstMovable: Slot | undefined): boolean {
  const hasDone = row.some((s) => taskIdOf(s) === task && s.status === "done");
  const insideOffline = firstMovable != null && startedInsideOffline(row).has(firstMovable.id);
  return !(hasDone || insideOffline);
}

function blockersAndBusy(others: readonly Slot[], offlineCounts: boolean): { blockers: Span[]; busy: Span[] } {
  const blockers: Span[] = [];
  const busy: Span[] = [];
  for (const s of others) {
    if (isObstacle(s)) {
      if (offlineCounts || !isOffline(s)) blockers.push(spanOf(s));
    } else if (!isMovable(s)) busy.push(spanOf(s));
  }
  return { blockers, busy };
}

export function resizePiece(cal: Calendar, row: readonly Slot[], id: string, wantedIn: number): PieceResize | null {
  const piece = row.find((s) => s.id === id);
  if (!piece || !isMovable(piece)) return null;
  const task = taskIdOf(piece);
  const parts = row.filter((s) => isMovable(s) && taskIdOf(s) === task).sort((a, b) => startOf(a) - startOf(b));
  const at = parts.findIndex((s) => s.id === id);
  if (at === parts.length - 1) return null;

  const old = effectiveLength(piece);
  const [start, end] = spanOf(piece);
  const wanted = Math.max(QUANTUM_MS, wantedIn);
  const later = parts.slice(at + 1);
  const last = later[later.length - 1]!;
  const others = row.filter((s) => taskIdOf(s) !== task);
  const unchanged = (): PieceResize => ({ row: [...row], holes: [], applied: old });
  if (wanted === old) return unchanged();

  if (wanted < old) {
    const freed = old - wanted;
    const { blockers, busy } = blockersAndBusy(others, offlineBlocks(row, task, parts[0]));
    const lastStart = startOf(last);
    const pieces = placeDuration(cal, 
      lastStart,
      effectiveLength(last) + freed,
      blockers,
      busy,
      isDayOffAt(cal, last.assigneeId, lastStart),
      last.assigneeId,
    );
    const used = new Set(row.map((s) => s.id));
    const relaid = pieces.map(([a, b], i) =>
      i === 0 ? withSpan(last, a, b - a) : { ...withSpan(last, a, b - a), id: makePieceId(last, a, used), partOf: task },
    );
    const list = row.flatMap((s) => (s.id === id ? [withSpan(s, start, wanted)] : s.id === last.id ? relaid : [s]));
    return { row: normalizeRow(cal, list, undefined, [id]), holes: [id], applied: wanted };
  }

  // Growing takes time from the later pieces, within the free room after the piece.
  let roomEnd = startOf(later[0]!);
  for (const s of others) {
    const t = startOf(s);
    if (t >= end && t < roomEnd) roomEnd = t;
  }
  const off = firstDayOffStart(cal, piece.assigneeId, end, roomEnd);
  if (off != null) roomEnd = Math.min(roomEnd, off);
  const held = others.some((s) => {
    const [a, b] = spanOf(s);
    return a <= end && end < b;
  });
  if (held || isDayOffAt(cal, piece.assigneeId, end)) roomEnd = end;
  const grow = Math.min(wanted - old, roomEnd - end, Math.max(0, sumLengths(later) - QUANTUM_MS));
  if (grow <= 0) return unchanged();

  const changed = new Map<string, Slot | null>();
  let take = grow;
  for (let i = later.length - 1; i >= 0 && take > 0; i--) {
    const part = later[i]!;
    const len = effectiveLength(part);
    const cut = Math.min(len, take);
    take -= cut;
    changed.set(part.id, cut >= len ? null : withSpan(part, startOf(part), len - cut));
  }
  const list: Slot[] = [];
  for (const s of row) {
    if (s.id === id) list.push(withSpan(s, start, old + grow));
    else if (changed.has(s.id)) {
      const kept = changed.get(s.id);
      if (kept) list.push(kept);
    } else list.push(s);
  }
  return {
    row: normalizeRow(cal, list, undefined, [id]),
    holes: end + grow < roomEnd ? [id] : [],
    applied: old + grow,
  };
}
