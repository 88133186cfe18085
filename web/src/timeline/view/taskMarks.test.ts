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
});
