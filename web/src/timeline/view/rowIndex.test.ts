import { describe, expect, it } from "vitest";
import type { Assignee, TimelineSnapshot } from "../../transport/records";
import { at, slot } from "../layout/testSlots";
import { columnLines, peopleHierarchy } from "../../people/hierarchy";
import { buildTimelineIndex, departmentsInRange, peopleInRange, slotsInWindow, slotsUnderKey, withTrainOverrides } from "./rowIndex";

const person = (id: string): Assignee => ({
  id, name: id, role: "", avatarColor: "", avatarUrl: "", sortOrder: 0, asanaGid: "", teamId: "",
  admin: false, leadId: "", generalAdmin: false, timeZone: "", dayAnchors: [],
});

const snapshot: TimelineSnapshot = {
  anchorStart: "", teams: [], comments: [], updatedAt: "", holes: [],
  assignees: [person("p1"), person("p2")],
  rows: [
    { id: "r1b", assigneeId: "p1", sortOrder: 1 },
    { id: "r1a", assigneeId: "p1", sortOrder: 0 },
  ],
  slots: [
    slot("long", "01T09:00", 24 * 5, { rowId: "r1a" }),
    slot("b", "10T09:00", 1, { rowId: "r1a" }),
    slot("a", "04T09:00", 1, { rowId: "r1a" }),
    slot("second", "04T09:00", 1, { rowId: "r1b" }),
    slot("stray", "04T10:00", 1, { rowId: "nowhere" }),
    slot("p2slot", "04T10:00", 1, { assigneeId: "p2", rowId: "row-p2" }),
  ],
};

describe("timeline index", () => {
  const index = buildTimelineIndex(snapshot);

  it("draws every row of a person, lowest sortOrder first, and a missing row for a person without rows", () => {
    expect(index.people.map((p) => p.trains.map((t) => t.id))).toEqual([["r1a", "r1b"], ["missing-p2"]]);
    expect(index.people.map((p) => [p.top, p.height])).toEqual([[0, 160], [160, 80]]);
  });

  it("keeps slots whose row is unknown on the person's first row", () => {
    expect(index.people[0]!.trains[0]!.slots.map((s) => s.id)).toEqual(["long", "a", "stray", "b"]);
    expect(index.people[1]!.trains[0]!.slots.map((s) => s.id)).toEqual(["p2slot"]);
  });

  it("finds the slots of a window, a long one that began before it included", () => {
    const train = index.people[0]!.trains[0]!;
    expect(slotsInWindow(train, at("04T00:00"), at("05T00:00")).map((s) => s.id)).toEqual(["long", "a", "stray"]);
    expect(slotsInWindow(train, at("08T00:00"), at("09T00:00"), new Set(["b"])).map((s) => s.id)).toEqual(["b"]);
  });

  it("finds the people in a vertical range", () => {
    expect(peopleInRange(index, 100, 170).map((p) => p.assignee.id)).toEqual(["p1", "p2"]);
    expect(peopleInRange(index, 160, 200).map((p) => p.assignee.id)).toEqual(["p2"]);
  });
});

describe("timeline index across edits", () => {
  const before = buildTimelineIndex(snapshot);

  it("an edit of one row rebuilds that row only: the other rows and people stay the same objects", () => {
    const moved = { ...snapshot.slots[3]!, startAt: new Date(at("05T09:00")).toISOString() };
    const after = buildTimelineIndex({ ...snapshot, slots: snapshot.slots.map((s) => (s.id === "second" ? moved : s)) }, before);
    const [p1, p2] = after.people;
    expect(p1!.trains[0]).toBe(before.people[0]!.trains[0]);
    expect(p1!.trains[1]).not.toBe(before.people[0]!.trains[1]);
    expect(p1!.trains[1]!.slots[0]!.startAt).toBe(moved.startAt);
    expect(p2).toBe(before.people[1]);
    expect(after.slotById.get("second")).toBe(moved);
  });

  it("a preview replaces the named rows and keeps every other person", () => {
    const preview = withTrainOverrides(before, new Map([["r1b", [slot("ghost", "06T09:00", 2, { rowId: "r1b" })]]]));
    expect(preview.people[0]!.trains[1]!.slots.map((s) => s.id)).toEqual(["ghost"]);
    expect(preview.people[0]!.trains[0]).toBe(before.people[0]!.trains[0]);
    expect(preview.people[1]).toBe(before.people[1]);
    expect(withTrainOverrides(before, null)).toBe(before);
  });

  it("names the slots under an instant and the half of each it lies in", () => {
    const train = before.people[0]!.trains[0]!;
    expect(slotsUnderKey(train, at("04T09:10"))).toBe("long:1,a:0");
    expect(slotsUnderKey(train, at("04T09:40"))).toBe("long:1,a:1");
    expect(slotsUnderKey(train, at("07T00:00"))).toBe("");
  });
});

describe("timeline index in the people tree's order", () => {
  const member = (id: string, leadId = "", admin = false): Assignee => ({ ...person(id), teamId: "d", leadId, admin });
  const tree: TimelineSnapshot = {
    ...snapshot,
    assignees: [person("p1"), member("l", "", true), member("r", "l"), person("p2")],
    teams: [{ id: "d", name: "Design", sortOrder: 0, adminId: "" }, { id: "e", name: "Empty", sortOrder: 1, adminId: "" }],
  };
  const lines = (collapsed: string[]) => columnLines(peopleHierarchy(tree, new Set(collapsed)));

  it("places headers and people one after another, only the people drawn, with their marks", () => {
    const index = buildTimelineIndex(tree, null, lines([]));
    expect(index.people.map((p) => [p.assignee.id, p.top, p.tree.depth, p.tree.hasReports])).toEqual([
      ["p1", 0, 0, false], ["p2", 160, 0, false], ["l", 304, 1, true], ["r", 384, 2, false],
    ]);
    expect(index.departments.map((d) => [d.line.teamId, d.top])).toEqual([["d", 240], ["e", 464]]);
    expect(index.totalHeight).toBe(528);
    expect(departmentsInRange(index, 310, 470).map((d) => d.line.teamId)).toEqual(["e"]);
  });

  it("a collapse takes the hidden people out, and the people above keep their blocks", () => {
    const open = buildTimelineIndex(tree, null, lines([]));
    const shut = buildTimelineIndex(tree, open, lines(["lead:l"]));
    expect(shut.people.map((p) => p.assignee.id)).toEqual(["p1", "p2", "l"]);
    expect(shut.people[1]).toBe(open.people[1]);
    expect(shut.people[2]).not.toBe(open.people[2]);
    expect(shut.people[2]!.tree.collapsed).toBe(true);
    expect(shut.personById.has("r")).toBe(false);
    expect(buildTimelineIndex(tree, null, lines(["team:d"])).people.map((p) => p.assignee.id)).toEqual(["p1", "p2"]);
  });
});
