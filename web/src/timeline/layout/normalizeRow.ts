// The page's layout pass over one row: re-join task pieces, keep fixed slots
// in place, let movable slots flow into working time, close holes, merge.

import type { Slot } from "../../transport/records";
import { isDayOffAt, type Calendar } from "./calendar";
import { byStartThenOrder, closeHoles } from "./holes";
import { CALENDAR_STEPS } from "./constants";
import { makePieceId, placeDuration } from "./placement";
import {
  effectiveLength,
  isFixed,
  isMovable,
  isObstacle,
  isOffline,
  spanOf,
  startOf,
  taskIdOf,
  withSpan,
} from "./slotPredicates";
import type { Span } from "./span";

type Ids = ReadonlySet<string> | readonly string[];
const asSet = (ids: Ids | undefined): ReadonlySet<string> =>
  ids instanceof Set ? ids : new Set((ids as readonly string[] | undefined) ?? []);

/** One is an Offline slot and the other a done or started ordinary slot. */
export function mayOverlap(a: Slot, b: Slot): boolean {
  const oneWay = (x: Slot, y: Slot) =>
    isOffline(x) && !isOffline(y) && (y.status === "done" || y.status === "started");
  return oneWay(a, b) || oneWay(b, a);
}

/** Started work recorded inside Offline time: the flow leaves it where it is. */
export function startedInsideOffline(row: readonly Slot[]): Set<string> {
  const offline = row.filter(isOffline).map(spanOf);
  const ids = new Set<string>();
  for (const s of row) {
    if (s.locked || isOffline(s) || s.status !== "started") continue;
    const t = startOf(s);
    if (offline.some(([a, b]) => a <= t && t < b)) ids.add(s.id);
  }
  return ids;
}

export function rejoinParts(cal: Calendar, row: readonly Slot[], pinned?: Ids, holes?: Ids): Slot[] {
  const pin = asSet(pinned);
  const hole = asSet(holes);
  const open = new Set(cal.openHoles);
  const inside = startedInsideOffline(row);

  const groups = new Map<string, string[]>();
  for (const s of row) {
    if (!isMovable(s) || inside.has(s.id)) continue;
    const task = taskIdOf(s);
    const g = groups.get(task);
    if (g) g.push(s.id);
    else groups.set(task, [s.id]);
  }

  let list = [...row];
  for (const [task, ids] of groups) {
    if (ids.length < 2) continue;
    const idSet = new Set(ids);
    const pieces = list.filter((s) => idSet.has(s.id));
    if (pieces.length < 2) continue;
    const pinnedIn = pieces.some((s) => pin.has(s.id));
    const latest = Math.max(...pieces.map(startOf));
    if (!pinnedIn && pieces.some((s) => startOf(s) < latest && (open.has(s.id) || hole.has(s.id)))) continue;
    const lo = Math.min(...pieces.map(startOf));
    const hi = Math.max(...pieces.map((s) => spanOf(s)[1]));
    if (
      !pinnedIn &&
      list.some((s) => isMovable(s) && taskIdOf(s) !== task && startOf(s) >= lo && startOf(s) < hi)
    ) {
      continue;
    }
    let keep = pieces.find((s) => pin.has(s.id));
    if (!keep) keep = pieces.reduce((best, s) => (startOf(s) < startOf(best) ? s : best));
    const base = pieces.find((s) => s.id === task) ?? keep;
    const total = pieces.reduce((sum, s) => sum + effectiveLength(s), 0);
    const joined: Slot = { ...withSpan(base, startOf(keep), total), partOf: base.id === task ? "" : task };
    const keepId = keep.id;
    list = list.flatMap((s) => (s.id === keepId ? [joined] : idSet.has(s.id) ? [] : [s]));
  }
  return list;
}

/** Fixed slots at their places: each pushes right past the ones placed before it. */
export function placeFixedSlots(row: readonly Slot[], pinned?: Ids): Map<string, Slot> {
  const pin = asSet(pinned);
  const fixed = row
    .filter(isFixed)
    .sort(
      (a, b) =>
        Number(pin.has(a.id)) - Number(pin.has(b.id)) || startOf(a) - startOf(b) || a.sortOrder - b.sortOrder,
    );
  const placed: { slot: Slot; span: Span }[] = [];
  const out = new Map<string, Slot>();
  for (const slot of fixed) {
    const length = effectiveLength(slot);
    const own = startOf(slot);
    let p = own;
    for (let step = 0; step < CALENDAR_STEPS; step++) {
      let pushTo: number | null = null;
      for (const { slot: other, span: [a, b] } of placed) {
        if (p < b && p + length > a && !mayOverlap(slot, other)) pushTo = Math.max(pushTo ?? b, b);
      }
      if (pushTo == null) break;
      p = pushTo;
    }
    placed.push({ slot, span: [p, p + length] });
    out.set(slot.id, p === own ? slot : withSpan(slot, p, length));
  }
  return out;
}

/** The row sorted by start, touching movable pieces of one task merged, renumbered. */
export function mergeTouchingParts(row: readonly Slot[]): Slot[] {
  const out: Slot[] = [];
  for (const s of [...row].sort(byStartThenOrder)) {
    const prev = out[out.length - 1];
    if (prev && isMovable(prev) && isMovable(s) && taskIdOf(prev) === taskIdOf(s) && spanOf(prev)[1] === startOf(s)) {
      out[out.length - 1] = withSpan(prev, startOf(prev), spanOf(s)[1] - startOf(prev));
    } else {
      out.push(s);
    }
  }
  return out.map((s, i) => (s.sortOrder === i ? s : { ...s, sortOrder: i }));
}

export function normalizeRow(cal: Calendar, row: readonly Slot[], pinned?: Ids, holes?: Ids): Slot[] {
  const r = rejoinParts(cal, row, pinned, holes);
  const placed = placeFixedSlots(r, pinned);
  const inside = startedInsideOffline(r);

  const blockers: Span[] = [];
  const busy: Span[] = [];
  for (const s of placed.values()) (isObstacle(s) ? blockers : busy).push(spanOf(s));
  for (const s of r) if (inside.has(s.id)) busy.push(spanOf(s));

  const used = new Set(r.map((s) => s.id));
  const output: Slot[] = [];
  let cursor = -Infinity;
  for (const slot of r) {
    if (isFixed(slot)) {
      output.push(placed.get(slot.id) ?? slot);
      continue;
    }
    if (inside.has(slot.id)) {
      output.push(slot);
      cursor = Math.max(cursor, spanOf(slot)[1]);
      continue;
    }
    const t = startOf(slot);
    const from = Math.max(t, cursor);
    const stayOnDayOff = from === t && isDayOffAt(cal, slot.assigneeId, t);
    const pieces = placeDuration(cal, from, effectiveLength(slot), blockers, busy, stayOnDayOff, slot.assigneeId);
    if (pieces.length === 0) {
      // Nothing fits within the step bound: the slot keeps its old span rather
      // than vanishing from the preview.
      output.push(slot);
      continue;
    }
    cursor = pieces[pieces.length - 1]![1];
    const task = taskIdOf(slot);
    pieces.forEach(([a, b], i) => {
      if (i === 0) output.push(withSpan(slot, a, b - a));
      else output.push({ ...withSpan(slot, a, b - a), id: makePieceId(slot, a, used), partOf: task });
    });
  }
  return mergeTouchingParts(closeHoles(cal, output, [...asSet(holes)]).row);
}
