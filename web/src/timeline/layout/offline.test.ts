import { describe, expect, it } from "vitest";
import {
  BLOCKED_MESSAGE,
  EVENING_EDGE_MESSAGE,
  joinedOfflineEdges,
  MORNING_EDGE_MESSAGE,
  NO_PARTNER_MESSAGE,
  moveLunchOffline,
  moveOfflineEdge,
  movableOfflineEdges,
  offlineNeighbours,
  planningEdgeRefusal,
  PLANNING_EDGE_MESSAGE,
  splitOfflinePreview,
} from "./offline";
import { at, dump, testCalendar, slot } from "./testSlots";

const cal = testCalendar();

const off = (id: string, kind: string, start: string, hours: number) =>
  slot(id, start, hours, { status: "blocked", delta: kind, title: "Offline" });
// Monday 4 March: morning to 9:00, lunch 12:00-14:00, evening from 18:00; Tuesday's morning after it.
const day = () => [
  off("m", "morning", "04T00:00", 9),
  off("l", "lunch", "04T12:00", 2),
  off("e", "evening", "04T18:00", 6),
  off("m5", "morning", "05T00:00", 9),
];
const earlier = at("03T12:00");

describe("Offline kinds and edges", () => {
  it("a morning moves only its right edge, an evening only its left, a lunch both", () => {
    const [m, l, e] = day();
    expect([movableOfflineEdges(m!), movableOfflineEdges(l!), movableOfflineEdges(e!)]).toEqual([
      { left: false, right: true },
      { left: true, right: true },
      { left: true, right: false },
    ]);
  });

  it("an evening joins the next morning; neighbours stay within the working day", () => {
    const row = day();
    expect(joinedOfflineEdges(row[2]!, row)).toEqual({ left: false, right: true });
    expect(joinedOfflineEdges(row[3]!, row)).toEqual({ left: true, right: false });
    expect(offlineNeighbours(cal, row[3]!, row)).toEqual({ left: null, right: null });
  });
});

describe("moveOfflineEdge", () => {
  it("the morning's right edge to 10:07 ends it at 10:00 and takes the hour from the lunch", () => {
    const r = moveOfflineEdge(cal, day(), "m", true, at("04T10:07"), earlier, null);
    expect(r.error).toBeUndefined();
    expect(dump(r.row).slice(0, 2)).toEqual(["m 04T00:00-04T10:00", "l 04T13:00-04T14:00"]);
  });

  it("without a lunch the evening of that day gives the hour", () => {
    const row = day().filter((s) => s.id !== "l");
    const r = moveOfflineEdge(cal, row, "m", true, at("04T10:00"), earlier, null);
    expect(dump(r.row)).toContain("e 04T19:00-05T00:00");
  });

  it("pushes a movable slot that starts right after the morning", () => {
    const row = [...day(), slot("w", "04T09:00", 1)];
    const r = moveOfflineEdge(cal, row, "m", true, at("04T10:00"), earlier, null);
    expect(dump(r.row)).toContain("w 04T10:00-04T11:00");
  });

  it.each([
    [
      "a lone Offline slot has nobody to give or take its time",
      [off("m", "morning", "04T00:00", 9)],
      "04T10:00",
      { error: NO_PARTNER_MESSAGE },
    ],
    [
      "the evening gives at most down to 15 minutes",
      [off("m", "morning", "04T00:00", 9), off("e", "evening", "04T18:00", 6)],
      "04T23:50",
      { rows: ["m 04T00:00-04T14:45", "e 04T23:45-05T00:00"] },
    ],
    [
      "a done slot from today is pushed along like a movable one",
      [...day(), slot("d", "04T09:00", 1, { status: "done" })],
      "04T10:00",
      { rows: ["d 04T10:00-04T11:00"] },
    ],
    [
      "a reserved slot in the way blocks like a locked one",
      [...day().filter((s) => s.id !== "l"), slot("r", "04T09:00", 1, { status: "reserved" })],
      "04T10:00",
      { error: BLOCKED_MESSAGE },
    ],
  ])("%s", (_name, row, to, want) => {
    const r = moveOfflineEdge(cal, row, "m", true, at(to), at("04T08:00"), null);
    if ("error" in want) expect(r).toEqual({ row, error: want.error });
    else {
      expect(r.error).toBeUndefined();
      for (const line of want.rows!) expect(dump(r.row)).toContain(line);
    }
  });

  it("a locked slot in the way refuses the move", () => {
    const row = [...day(), slot("w", "04T09:00", 1, { locked: true })];
    expect(moveOfflineEdge(cal, row, "m", true, at("04T10:00"), earlier, null)).toEqual({ row, error: BLOCKED_MESSAGE });
  });

  it.each([
    ["the morning's left edge", "m", false, MORNING_EDGE_MESSAGE],
    ["the evening's right edge", "e", true, EVENING_EDGE_MESSAGE],
  ])("%s cannot move", (_n, id, right, message) => {
    expect(moveOfflineEdge(cal, day(), id, right, at("04T10:00"), earlier, null).error).toBe(message);
  });

  it("a lunch may shrink to nothing; the evening takes its hour", () => {
    const r = moveOfflineEdge(cal, day(), "l", true, at("04T12:00"), earlier, null);
    expect(dump(r.row)).not.toContain("l 04T12:00-04T12:00");
    expect(r.row.some((s) => s.id === "l")).toBe(false);
    expect(dump(r.row)).toContain("e 04T16:00-05T00:00");
  });

  it("a morning never shrinks below 15 minutes", () => {
    const r = moveOfflineEdge(cal, day(), "m", true, at("03T20:00"), earlier, null);
    expect(dump(r.row)[0]).toBe("m 04T00:00-04T00:15");
  });

  it("after the planning edge today's Offline spans are frozen; tomorrow's are not", () => {
    const now = at("04T15:00");
    expect(moveOfflineEdge(cal, day(), "e", false, at("04T19:00"), now, 840).error).toBe(PLANNING_EDGE_MESSAGE);
    const tomorrow = [off("m5", "morning", "05T00:00", 9), off("l5", "lunch", "05T12:00", 1)];
    expect(moveOfflineEdge(cal, tomorrow, "m5", true, at("05T10:00"), now, 840).error).toBeUndefined();
    expect(moveOfflineEdge(cal, day(), "e", false, at("04T19:00"), now, null).error).toBeUndefined();
  });
});

describe("planningEdgeRefusal", () => {
  it("refuses only a change of today's spans once the edge has passed", () => {
    const before = day();
    const after = before.map((s) => (s.id === "l" ? { ...s, startAt: new Date(at("04T12:30")).toISOString() } : s));
    expect(planningEdgeRefusal(cal, before, after, at("04T15:00"), 840)).toBe(PLANNING_EDGE_MESSAGE);
    expect(planningEdgeRefusal(cal, before, after, at("04T13:00"), 840)).toBeNull();
    expect(planningEdgeRefusal(cal, before, before, at("04T15:00"), 840)).toBeNull();
  });
});

describe("splitOfflinePreview and moveLunchOffline", () => {
  it("splitting a morning 8:00-9:00 at 8:31 leaves a lunch named ~split; at 8:05 nothing", () => {
    const row = [off("m", "morning", "04T08:00", 1)];
    expect(splitOfflinePreview(row, "m", at("04T08:31")).map((s) => [s.id, s.delta, s.startAt.slice(11, 16), s.endAt.slice(11, 16)])).toEqual([
      ["m", "morning", "08:00", "08:30"],
      ["m~split", "lunch", "08:30", "09:00"],
    ]);
    expect(splitOfflinePreview(row, "m", at("04T08:05"))).toEqual(row);
  });

  it("a lunch dragged to 11:52 lands at 11:45 and cannot cross a fixed slot", () => {
    expect(dump(moveLunchOffline(cal, day(), "l", at("04T11:52"), earlier))).toContain("l 04T11:45-04T13:45");
    const withLock = [...day(), slot("L", "04T10:00", 1, { locked: true })];
    expect(dump(moveLunchOffline(cal, withLock, "l", at("04T09:00"), earlier))).toContain("l 04T11:00-04T13:00");
  });
});
