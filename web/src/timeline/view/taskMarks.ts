// Per task of the timeline: how many pieces it has and whether one of its
// active pieces ends late. The bars read both (grouped hover, the late mark).
// Built once per snapshot; a gesture preview changes a row or two, so it
// adjusts the counts by those rows instead of counting the team again.

import type { Slot } from "../../transport/records";
import { isLate } from "../../theme/statusStyle";
import { isActiveStatus, taskIdOf } from "../layout/slotPredicates";

export interface TaskMarks {
  partCounts: ReadonlyMap<string, number>;
  lateGroups: ReadonlySet<string>;
  /** Late active pieces per task: what `lateGroups` is read from. */
  lateCounts: ReadonlyMap<string, number>;
}

const lateActive = (s: Slot) => isActiveStatus(s.status) && isLate(s);

function add(counts: Map<string, number>, key: string, by: number): void {
  const n = (counts.get(key) ?? 0) + by;
  if (n > 0) counts.set(key, n);
  else counts.delete(key);
}

export function taskMarks(slots: readonly Slot[]): TaskMarks {
  const partCounts = new Map<string, number>();
  const lateCounts = new Map<string, number>();
  for (const s of slots) {
    const task = taskIdOf(s);
    add(partCounts, task, 1);
    if (lateActive(s)) add(lateCounts, task, 1);
  }
  return { partCounts, lateCounts, lateGroups: new Set(lateCounts.keys()) };
}

const marksBySlots = new WeakMap<readonly Slot[], TaskMarks>();

/**
 * The marks of a snapshot's slot list, counted once per list: the load
 * counts them in a task of its own before the screen draws the snapshot.
 */
export function snapshotTaskMarks(slots: readonly Slot[]): TaskMarks {
  let marks = marksBySlots.get(slots);
  if (!marks) marksBySlots.set(slots, (marks = taskMarks(slots)));
  return marks;
}

/**
 * The marks with the slots `removed` taken out and `added` counted in. Only
 * the tasks of those slots are counted again: the result reads through to
 * `marks` for the rest, so a preview costs as much as its rows, not the team.
 */
export function adjustTaskMarks(marks: TaskMarks, removed: readonly Slot[], added: readonly Slot[]): TaskMarks {
  const partChanges = new Map<string, number>();
  const lateChanges = new Map<string, number>();
  const shift = (changes: Map<string, number>, base: ReadonlyMap<string, number>, task: string, by: number) =>
    changes.set(task, (changes.get(task) ?? base.get(task) ?? 0) + by);
  for (const [list, by] of [[removed, -1], [added, 1]] as const) {
    for (const s of list) {
      const task = taskIdOf(s);
      shift(partChanges, marks.partCounts, task, by);
      if (lateActive(s)) shift(lateChanges, marks.lateCounts, task, by);
    }
  }
  const lateCounts = new AdjustedCounts(marks.lateCounts, lateChanges);
  return { partCounts: new AdjustedCounts(marks.partCounts, partChanges), lateCounts, lateGroups: new KeysOf(lateCounts) };
}

/** Counts over a base with some keys counted again (a count of 0 or less: the key is gone), without copying the base. */
class AdjustedCounts implements ReadonlyMap<string, number> {
  constructor(
    private readonly base: ReadonlyMap<string, number>,
    private readonly changed: ReadonlyMap<string, number>,
  ) {}

  get(key: string): number | undefined {
    const n = this.changed.get(key);
    if (n === undefined) return this.base.get(key);
    return n > 0 ? n : undefined;
  }

  has(key: string): boolean {
    return this.get(key) !== undefined;
  }

  get size(): number {
    let n = this.base.size;
    for (const [key, count] of this.changed) n += (count > 0 ? 1 : 0) - (this.base.has(key) ? 1 : 0);
    return n;
  }

  *entries(): MapIterator<[string, number]> {
    for (const [key, count] of this.base) {
      const now = this.get(key);
      if (now !== undefined) yield [key, now];
      else if (!this.changed.has(key)) yield [key, count];
    }
    for (const [key, count] of this.changed) if (count > 0 && !this.base.has(key)) yield [key, count];
  }

  *keys(): MapIterator<string> {
    for (const [key] of this.entries()) yield key;
  }

  *values(): MapIterator<number> {
    for (const [, count] of this.entries()) yield count;
  }

  [Symbol.iterator](): MapIterator<[string, number]> {
    return this.entries();
  }

  forEach(fn: (value: number, key: string, map: ReadonlyMap<string, number>) => void): void {
    for (const [key, count] of this.entries()) fn(count, key, this);
  }
}

/** The keys of a map, read as a set. */
class KeysOf implements ReadonlySet<string> {
  constructor(private readonly map: ReadonlyMap<string, unknown>) {}

  has(key: string): boolean {
    return this.map.has(key);
  }

  get size(): number {
    return this.map.size;
  }

  keys(): SetIterator<string> {
    return this.map.keys();
  }

  values(): SetIterator<string> {
    return this.map.keys();
  }

  *entries(): SetIterator<[string, string]> {
    for (const key of this.map.keys()) yield [key, key];
  }

  [Symbol.iterator](): SetIterator<string> {
    return this.map.keys();
  }

  forEach(fn: (value: string, key: string, set: ReadonlySet<string>) => void): void {
    for (const key of this.map.keys()) fn(key, key, this);
  }
}
