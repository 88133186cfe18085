import { describe, expect, it } from "vitest";
import {
  joinedOfflineEdges,
  movableOfflineEdges,
  offlineNeighbours,
  planningEdgeRefusal,
  PLANNING_EDGE_MESSAGE,
  splitOfflinePreview,
} from "./offline";
import { at, testCalendar, slot } from "./testSlots";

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

// How moveOfflineEdge and moveLunchOffline lay a row out is checked from the
// shared layout cases (cases/offline-edges.json), against the engine too.

describe("planningEdgeRefusal", () => {
  it("refuses only a change of today's spans once the edge has passed", () => {
    const before = day();
    const after = before.map((s) => (s.id === "l" ? { ...s, startAt: new Date(at("04T12:30")).toISOString() } : s));
    expect(planningEdgeRefusal(cal, before, after, at("04T15:00"), 840)).toBe(PLANNING_EDGE_MESSAGE);
    expect(planningEdgeRefusal(cal, before, after, at("04T13:00"), 840)).toBeNull();
    expect(planningEdgeRefusal(cal, before, before, at("04T15:00"), 840)).toBeNull();
  });
});

describe("splitOfflinePreview", () => {
  it("splitting a morning 8:00-9:00 at 8:31 leaves a lunch named ~split; at 8:05 nothing", () => {
    const row = [off("m", "morning", "04T08:00", 1)];
    expect(splitOfflinePreview(row, "m", at("04T08:31")).map((s) => [s.id, s.delta, s.startAt.slice(11, 16), s.endAt.slice(11, 16)])).toEqual([
      ["m", "morning", "08:00", "08:30"],
      ["m~split", "lunch", "08:30", "09:00"],
    ]);
    expect(splitOfflinePreview(row, "m", at("04T08:05"))).toEqual(row);
  });
});
