import { describe, expect, it } from "vitest";
import { joinedOfflineEdges } from "../layout/offline";
import { slot } from "../layout/testSlots";
import { missedDaysOf } from "./missedDays";
import { rowMarks } from "./rowMarks";

const off = (id: string, start: string, hours: number, delta: string) => slot(id, start, hours, { status: "blocked", delta, title: "Offline" });

describe("rowMarks", () => {
  const row = [
    off("m4", "04T00:00", 9, "morning"),
    slot("m1", "04T09:00", 1, { status: "missed", title: "Report" }),
    slot("g", "04T10:00", 1, { status: "missed", title: "Other", asanaGid: "42" }),
    off("l4", "04T13:00", 1, "lunch"),
    off("e4", "04T18:00", 6, "evening"),
    off("m5", "05T00:00", 9, "morning"),
    slot("m2", "05T09:00", 1, { status: "missed", title: "Report" }),
    slot("m3", "05T11:00", 1, { status: "missed", title: "Report" }),
    slot("r", "05T12:00", 1, { title: "Report" }),
    slot("a", "05T14:00", 1, { title: "Report", asanaGid: "42" }),
    slot("d", "05T15:00", 1, { title: "Report", status: "done" }),
    off("e5", "05T17:00", 5, "evening"),
    off("m6", "06T00:00", 9, "morning"),
  ];
  const marks = rowMarks(row);

  it.each(row.map((s) => [s.id, s] as const))("gives %s the marks the whole row shows", (_id, s) => {
    expect(marks(s)).toEqual({ joins: joinedOfflineEdges(s, row), missedDays: missedDaysOf(s, row) });
  });

  it("answers with the same object for the same slot", () => {
    expect(marks(row[8]!)).toBe(marks(row[8]!));
  });
});
