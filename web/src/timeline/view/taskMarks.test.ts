import { describe, expect, it } from "vitest";
import { slot } from "../layout/testSlots";
import { adjustTaskMarks, taskMarks } from "./taskMarks";

describe("task marks", () => {
  const late = { deadlineAt: "2024-03-01T00:00:00.000Z" };
  const slots = [
    slot("a", "02T09:00", 2, late),
    slot("a2", "03T09:00", 2, { ...late, partOf: "a" }),
    slot("b", "02T12:00", 1),
    slot("c", "05T09:00", 1, { ...late, status: "done" }),
  ];

  it("counts pieces per task and marks a task late by its active late pieces only", () => {
    const m = taskMarks(slots);
    expect(Object.fromEntries(m.partCounts)).toEqual({ a: 2, b: 1, c: 1 });
    expect([...m.lateGroups]).toEqual(["a"]);
  });

  it("adjusting by a preview's rows gives the same marks as counting the changed list", () => {
    const base = taskMarks(slots);
    const removed = [slots[0]!, slots[1]!];
    const added = [slot("a", "02T09:00", 1), slot("b2", "04T09:00", 1, { partOf: "b" })];
    const adjusted = adjustTaskMarks(base, removed, added);
    const counted = taskMarks([slots[2]!, slots[3]!, ...added]);
    expect(Object.fromEntries(adjusted.partCounts)).toEqual(Object.fromEntries(counted.partCounts));
    expect([...adjusted.lateGroups]).toEqual([...counted.lateGroups]);
    expect(base.partCounts.get("a")).toBe(2);
  });

  it("reads an adjusted task as counted again, a task moved away as gone and the others as before, leaving the base as it was", () => {
    const base = taskMarks(slots);
    // Both pieces of "a" leave (its late mark with them); "b" gets a second piece; "d" is new.
    const adjusted = adjustTaskMarks(base, [slots[0]!, slots[1]!], [slot("b2", "04T09:00", 1, { partOf: "b" }), slot("d", "06T09:00", 1, late)]);
    expect([adjusted.partCounts.get("a"), adjusted.partCounts.has("a"), adjusted.partCounts.get("b"), adjusted.partCounts.get("c"), adjusted.partCounts.get("d")]).toEqual([
      undefined,
      false,
      2,
      1,
      1,
    ]);
    expect(adjusted.partCounts.size).toBe(3);
    expect(new Map(adjusted.partCounts)).toEqual(new Map([["b", 2], ["c", 1], ["d", 1]]));
    expect([adjusted.lateGroups.has("a"), adjusted.lateGroups.has("d"), adjusted.lateGroups.size]).toEqual([false, true, 1]);
    expect(Object.fromEntries(base.partCounts)).toEqual({ a: 2, b: 1, c: 1 });
    expect([...base.lateGroups]).toEqual(["a"]);
  });
});
