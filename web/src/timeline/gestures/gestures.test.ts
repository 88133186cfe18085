import { describe, expect, it } from "vitest";
import { at, dump, H, testCalendar, slot } from "../layout/testSlots";
import { snapshotOf } from "../edits/testPorts";
import { COPY_ID, dragPreview, previewRows, slotsAfterMove } from "./dragPreview";
import { glueAfter } from "./glue";
import { sameSpans } from "./rowCompare";

const cal = testCalendar();
const iso = (t: string) => new Date(at(t)).toISOString();

describe("glueAfter", () => {
  it("pulls the own task first, then started work, then the rest by deadline", () => {
    const row = [
      slot("a", "04T09:00", 1, { sortOrder: 0 }),
      slot("late", "04T12:00", 1, { sortOrder: 1, deadlineAt: iso("06T00:00") }),
      slot("soon", "04T13:00", 1, { sortOrder: 2, deadlineAt: iso("05T00:00") }),
      slot("run", "04T14:00", 1, { sortOrder: 3, status: "started" }),
      slot("a2", "04T15:00", 1, { sortOrder: 4, partOf: "a" }),
    ];
    const r = glueAfter(cal, row, "a")!;
    expect(dump(r.row)).toEqual(["a 04T09:00-04T11:00", "run 04T11:00-04T12:00", "soon 04T12:00-04T13:00", "late 04T13:00-04T14:00"]);
    expect(r.lateTasks).toEqual([]);
  });

  it("reports tasks that the new order makes late", () => {
    const row = [slot("a", "04T09:00", 3), slot("b", "04T13:00", 1, { sortOrder: 1, deadlineAt: iso("04T11:00") })];
    expect(glueAfter(cal, row, "a")!.lateTasks).toEqual(["b"]);
  });

  it("the last slot of a row changes nothing", () => {
    expect(glueAfter(cal, [slot("a", "04T09:00", 1), slot("b", "04T11:00", 1, { sortOrder: 1 })], "b")).toBeNull();
  });

  it("fixed slots after the glued one stay where they are", () => {
    const row = [slot("a", "04T09:00", 1), slot("L", "04T10:30", 1, { sortOrder: 1, locked: true }), slot("b", "04T13:00", 1, { sortOrder: 2 })];
    expect(dump(glueAfter(cal, row, "a")!.row)).toEqual([
      "a 04T09:00-04T10:00",
      "b 04T10:00-04T10:30",
      "L 04T10:30-04T11:30",
      `b~${at("04T11:30")}<b 04T11:30-04T12:00`,
    ]);
  });
});

describe("dragPreview", () => {
  const p2 = (s: ReturnType<typeof slot>) => ({ ...s, assigneeId: "p2", rowId: "row-p2" });
  const snap = () =>
    snapshotOf([
      slot("o", "04T09:00", 2),
      slot("x", "04T11:00", 1, { sortOrder: 1 }),
      p2(slot("y", "04T09:00", 1)),
    ]);

  it("within the row the slot lands after the one whose second half holds the pointer", () => {
    const s = snap();
    const p = dragPreview({ snapshot: s, slot: s.slots[0]!, targetPersonId: "p1", copy: false, wantedStart: at("04T11:00"), pointer: at("04T11:40"), now: at("01T00:00"), dyPx: 99, calendar: cal })!;
    expect(dump(p.placed)).toEqual(["x 04T11:00-04T12:00", "o 04T12:00-04T14:00"]);
    expect(p.dyPx).toBe(0);
    expect(p.startMs).toBe(Date.parse(p.placed.find((q) => q.id === "o")!.startAt));
    expect(p.transfer).toBeUndefined();
  });

  it("to another person it hands the task over and lands in their first row", () => {
    const s = snap();
    const p = dragPreview({ snapshot: s, slot: s.slots[0]!, targetPersonId: "p2", copy: false, wantedStart: at("04T10:00"), pointer: at("04T10:00"), now: at("01T00:00"), dyPx: 80, calendar: cal })!;
    expect(p.targetRowId).toBe("row-p2");
    expect(p.transfer?.remainingMs).toBe(2 * H);
    expect(dump(p.placed)).toEqual(["y 04T09:00-04T10:00", "o 04T10:00-04T12:00"]);
    expect(p.dyPx).toBe(80);
    const shown = slotsAfterMove(s, p);
    expect(shown.filter((q) => q.id === "o").map((q) => q.assigneeId)).toEqual(["p2"]);
  });

  it("a copy keeps the original and shows ghosts in both rows", () => {
    const s = snap();
    const o = s.slots[0]!;
    const p = dragPreview({ snapshot: s, slot: o, targetPersonId: "p2", copy: true, wantedStart: at("04T10:00"), pointer: at("04T10:00"), now: at("01T00:00"), dyPx: 80, calendar: cal })!;
    expect(p.placed.some((q) => q.id === COPY_ID && q.status === "pending")).toBe(true);
    const rows = previewRows(s, o, p);
    expect(rows.get("row-p2")!.map((q) => q.id)).toEqual(["y", `${COPY_ID}#ghost`]);
    expect(rows.get("row-p1")!.map((q) => q.id)).toEqual(["o", "o#ghost", "x"]);
  });

  it("no target person, no preview; a lunch is never copied", () => {
    const s = snap();
    expect(dragPreview({ snapshot: s, slot: s.slots[0]!, targetPersonId: null, copy: false, wantedStart: 0, pointer: 0, now: 0, dyPx: 0, calendar: cal })).toBeNull();
    const lunch = slot("l", "04T12:00", 1, { status: "blocked", delta: "lunch" });
    expect(dragPreview({ snapshot: snapshotOf([lunch]), slot: lunch, targetPersonId: "p1", copy: true, wantedStart: 0, pointer: 0, now: 0, dyPx: 0, calendar: cal })).toBeNull();
  });
});

describe("sameSpans", () => {
  it("tells apart a moved slot and ignores order of the lists", () => {
    const a = [slot("a", "04T09:00", 1), slot("b", "04T10:00", 1)];
    expect(sameSpans(a, [...a].reverse())).toBe(true);
    expect(sameSpans(a, [a[0]!, slot("b", "04T11:00", 1)])).toBe(false);
  });
});
