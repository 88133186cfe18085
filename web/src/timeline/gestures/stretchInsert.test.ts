import { describe, expect, it } from "vitest";
import type { Slot } from "../../transport/records";
import { DAY_MS } from "../layout/constants";
import { insertSlotAt } from "../layout/insert";
import { normalizeRow } from "../layout/normalizeRow";
import { isMovable, startOf } from "../layout/slotPredicates";
import { at, H, slot, testCalendar } from "../layout/testSlots";
import { trainOf } from "../view/rowIndex";
import { insertInStretch, isSettled, stretchRow, stretchTrain } from "./stretchInsert";
import { byStartThenOrder } from "../layout/holes";
import { withSpan } from "../layout/slotPredicates";

const cal = testCalendar();
const MIN = 60_000;

/** A small deterministic random source, so that a failure can be replayed. */
function random(seed: number) {
  let x = seed >>> 0 || 1;
  return () => {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    return (x >>> 0) / 2 ** 32;
  };
}

/**
 * A row like a busy person's: Offline morning, lunch and evening each working
 * day, three tasks a day (some split by lunch), here and there a locked, done,
 * started or missed slot; laid out until laying it again moves nothing.
 */
function busyRow(days: number, seed: number): Slot[] {
  const rnd = random(seed);
  const lengths = [150, 120, 180, 90, 210, 120];
  const out: Slot[] = [];
  let n = 0;
  for (let d = 0; d < days; d++) {
    const day = at("04T00:00") + d * DAY_MS;
    if (new Date(day).getUTCDay() % 6 === 0) continue;
    const iso = (t: number) => new Date(t).toISOString().slice(8, 16);
    const off = (kind: string, from: number, hours: number) =>
      out.push(slot(`${kind}${d}`, iso(day + from), hours, { status: "blocked", delta: kind, title: "Offline", sortOrder: n++ }));
    off("morning", 0, 9);
    off("lunch", 13 * H, 1);
    off("evening", 18 * H, 6);
    let t = day + 9 * H;
    for (let k = 0; k < 3; k++) {
      const length = lengths[(d + k) % 6]! * MIN;
      const r = rnd();
      const extra: Partial<Slot> =
        r < 0.04 ? { locked: true } : r < 0.08 ? { status: "done" } : r < 0.1 ? { status: "started" } : r < 0.12 ? { status: "missed" } : {};
      out.push(slot(`t${d}.${k}`, iso(t), length / H, { sortOrder: n++, title: `Task ${k % 2}`, ...extra }));
      t += length;
    }
  }
  let row = out;
  for (let i = 0; i < 4; i++) row = normalizeRow(cal, row);
  return row;
}

/** Each slot as "id start end part", sorted: what the screen draws of a row. */
const drawn = (row: readonly Slot[]) =>
  row.map((s) => `${s.id} ${startOf(s)} ${Date.parse(s.endAt)} ${s.durationMs} ${s.partOf ?? ""}`).sort();

describe("a drag laid out over a stretch of its row", () => {
  it.each([
    { seed: 1, days: 11, step: 15 * MIN },
    { seed: 2, days: 11, step: DAY_MS },
    { seed: 3, days: 9, step: 15 * MIN },
    { seed: 4, days: 12, step: 15 * MIN },
  ])("draws the row as laying out the whole row would (seed $seed, step $step)", ({ seed, days, step }) => {
    const row = busyRow(days, seed);
    const rnd = random(seed * 7919);
    const movable = row.filter(isMovable);
    const first = startOf(row[0]!);
    const span = startOf(row.at(-1)!) - first;
    let fast = 0;
    for (let k = 0; k < 24; k++) {
      const o = movable[Math.floor(rnd() * movable.length)]!;
      const stretch = stretchRow(cal, row, o);
      if (!stretch) continue;
      for (let j = 0; j < 6; j++) {
        const pointer = first + rnd() * span;
        const wanted = Math.round((pointer - rnd() * 3 * H) / step) * step;
        const whole = insertSlotAt(cal, row.filter((s) => s.id !== o.id), o, wanted, pointer);
        const ins = insertInStretch(cal, stretch, o, wanted, pointer);
        const shown = stretchTrain(trainOf("row-p1", row), stretch, ins, o).train;
        expect(drawn(shown.slots)).toEqual(drawn([...whole.filter((s) => s.id !== o.id), o]));
        // The landing place the pin is drawn at.
        expect(ins.placed.find((s) => s.id === o.id)?.startAt).toBe(whole.find((s) => s.id === o.id)?.startAt);
        // Sorted as the row's index sorts, and the stretch is short of the row.
        expect(shown.slots.map((s) => s.id)).toEqual(trainOf("row-p1", shown.slots).slots.map((s) => s.id));
        expect(Array.from(shown.starts)).toEqual(shown.slots.map(startOf));
        if (ins.to - ins.from < stretch.slots.length / 2) fast++;
      }
    }
    expect(fast).toBeGreaterThan(40);
    // Many whole-row layouts to compare with: slow on a busy machine, not a measure of speed.
  }, 60_000);

  it("finds a row settled, part by part, exactly when laying out the whole row moves nothing", () => {
    const rnd = random(11);
    let unsettled = 0;
    for (let k = 0; k < 40; k++) {
      const row = busyRow(6, k);
      // Nudge one slot: earlier, later, longer, or joined to another task.
      const i = Math.floor(rnd() * row.length);
      const s = row[i]!;
      const nudge = [
        () => withSpan(s, startOf(s) - Math.round(rnd() * 4) * 15 * MIN),
        () => withSpan(s, startOf(s) + Math.round(rnd() * 4) * 15 * MIN),
        () => withSpan(s, startOf(s), s.durationMs + Math.round(rnd() * 8) * 15 * MIN),
        () => ({ ...s, partOf: row[(i + 3) % row.length]!.id }),
        () => s,
      ][Math.floor(rnd() * 5)]!;
      const sorted = row.map((x, j) => (j === i ? nudge() : x)).sort(byStartThenOrder);
      const whole = normalizeRow(cal, sorted);
      const laysAsItIs = whole.length === sorted.length && drawn(whole).join() === drawn(sorted).join();
      if (!laysAsItIs) unsettled++;
      expect(isSettled(cal, sorted)).toBe(laysAsItIs);
    }
    expect(unsettled).toBeGreaterThan(5);
  });

  it("keeps the snapshot's objects for the slots the drop leaves in place", () => {
    const row = busyRow(10, 5);
    const o = row.filter(isMovable)[6]!;
    const stretch = stretchRow(cal, row, o)!;
    const pointer = startOf(row.filter(isMovable)[12]!) + 1;
    const { train, removed, added } = stretchTrain(trainOf("row-p1", row), stretch, insertInStretch(cal, stretch, o, pointer, pointer), o);
    const original = new Set(row);
    const changed = train.slots.filter((s) => !original.has(s));
    expect(changed.length).toBeGreaterThan(0);
    expect(changed).toEqual(added);
    expect(changed.length + removed.length).toBeLessThan(30);
    expect(removed.every((s) => original.has(s))).toBe(true);
  });

  it.each([
    {
      name: "a row that laying out again would change",
      row: [slot("a", "04T09:00", 2), slot("b", "04T10:00", 2, { sortOrder: 1 }), slot("c", "04T14:00", 1, { sortOrder: 2 })],
      dragged: "c",
      holes: [] as string[],
    },
    {
      name: "a row with an open hole",
      row: [slot("a", "04T09:00", 1), slot("b", "04T10:00", 1, { sortOrder: 1 }), slot("a2", "04T11:00", 1, { sortOrder: 2, partOf: "a" })],
      dragged: "b",
      holes: ["a"],
    },
    {
      name: "a piece whose leaving lets another task's pieces join",
      row: [
        slot("a", "04T09:00", 1),
        slot("x2", "04T10:00", 1, { sortOrder: 1, partOf: "x" }),
        slot("a2", "04T11:00", 1, { sortOrder: 2, partOf: "a" }),
        slot("x", "04T15:00", 1, { sortOrder: 3 }),
      ],
      dragged: "x",
      holes: [] as string[],
    },
    { name: "a fixed slot", row: [slot("a", "04T09:00", 1, { status: "done" })], dragged: "a", holes: [] as string[] },
  ])("leaves $name to the whole row's layout", ({ row, dragged, holes }) => {
    const calendar = testCalendar({ openHoles: holes });
    expect(stretchRow(calendar, row, row.find((s) => s.id === dragged)!)).toBeNull();
  });
});
