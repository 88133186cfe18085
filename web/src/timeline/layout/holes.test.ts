import { describe, expect, it } from "vitest";
import { closeHoles } from "./holes";
import { normalizeRow } from "./normalizeRow";
import { at, dump, testCalendar, slot } from "./testSlots";

const cal = testCalendar();

describe("holes", () => {
  const task = [slot("t", "04T09:00", 1), slot("t2", "04T13:00", 3, { partOf: "t" })];

  it("a hole with nothing of another task in it stays open and the task is not re-joined", () => {
    const open = testCalendar({ openHoles: ["t"] });
    const out = normalizeRow(open, task);
    expect(dump(out)).toEqual(["t 04T09:00-04T10:00", "t2<t 04T13:00-04T16:00"]);
    expect(closeHoles(open, task).closed).toEqual([]);
  });

  it("fills the free time around another task with the task's later time, all but 15 minutes", () => {
    const row = [...task, slot("o", "04T11:00", 1)];
    const { row: out, closed } = closeHoles(cal, row, ["t"]);
    expect(closed).toEqual(["t"]);
    expect(dump(out)).toEqual([
      "t 04T09:00-04T11:00",
      "o 04T11:00-04T12:00",
      `t~${at("04T12:00")}<t 04T12:00-04T13:00`,
      "t2<t 04T13:00-04T14:00",
    ]);
  });

  it("a later part that gives all of its time into the gap is merged away, the task's time kept", () => {
    const row = [slot("t", "04T09:00", 1), slot("o", "04T10:00", 1), slot("t2", "04T14:00", 1, { partOf: "t" }), slot("t3", "04T15:00", 1, { partOf: "t" })];
    const { row: out } = closeHoles(cal, row, ["t"]);
    const taskTime = out.filter((s) => s.id.startsWith("t")).reduce((sum, s) => sum + s.durationMs, 0);
    expect(taskTime).toBe(3 * 3_600_000);
    expect(dump(out)).toEqual([
      "t 04T09:00-04T10:00",
      "o 04T10:00-04T11:00",
      `t~${at("04T11:00")}<t 04T11:00-04T12:45`,
      "t2<t 04T14:00-04T14:15",
    ]);
  });
});
