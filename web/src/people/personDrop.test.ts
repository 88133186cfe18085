import { describe, expect, it } from "vitest";
import type { Assignee, Team } from "../transport/records";
import { movedTo, planPersonDrop, reorderedPeople } from "./personDrop";

const person = (id: string, teamId = "", leadId = "", admin = false): Assignee => ({
  id, name: id, role: "", avatarColor: "", avatarUrl: "", sortOrder: 0, asanaGid: "", teamId, admin, leadId, generalAdmin: false, timeZone: "", dayAnchors: [],
});
const team = (id: string): Team => ({ id, name: id, sortOrder: 0, adminId: "" });

// free1, free2 without a department; in d1: lead l1 with x, y; lead l2 with z; w at the top; d2 empty.
const snapshot = {
  assignees: [
    person("free1"), person("free2"),
    person("l1", "d1", "", true), person("x", "d1", "l1"), person("l2", "d1", "", true), person("z", "d1", "l2"), person("y", "d1", "l1"), person("w", "d1"),
  ],
  teams: [team("d1"), team("d2")],
};
const everyone = () => true;

describe("dropping a dragged person", () => {
  it.each<[string, string, string | null, (id: string) => boolean, unknown]>([
    ["no target does nothing", "x", null, everyone, { kind: "none" }],
    ["onto oneself does nothing", "x", "x", everyone, { kind: "none" }],
    ["a person the viewer does not manage is not moved", "x", "y", (id) => id !== "x", { kind: "none" }],
    ["onto someone of another lead's team does nothing", "x", "z", everyone, { kind: "none" }],
    ["onto one's own lead does nothing (not a sibling)", "x", "l1", everyone, { kind: "none" }],
    ["from no department onto a department member does nothing", "free1", "w", everyone, { kind: "none" }],
    ["onto a department header moves the person there", "z", "department:d2", everyone, { kind: "department", personId: "z", teamId: "d2" }],
    ["onto the header of a department that is gone does nothing", "z", "department:nope", everyone, { kind: "none" }],
    [
      "down onto a sibling puts the person at the sibling's place, after it",
      "x", "y", everyone,
      { kind: "reorder", order: ["free1", "free2", "l1", "l2", "z", "y", "x", "w"], sent: ["y", "x"] },
    ],
    [
      "up onto a sibling puts the person before it",
      "w", "l1", everyone,
      { kind: "reorder", order: ["free1", "free2", "w", "l1", "x", "l2", "z", "y"], sent: ["w", "l1", "l2"] },
    ],
    [
      "between people without a department",
      "free2", "free1", everyone,
      { kind: "reorder", order: ["free2", "free1", "l1", "x", "l2", "z", "y", "w"], sent: ["free2", "free1"] },
    ],
  ])("%s", (_n, dragged, over, manages, want) => {
    expect(planPersonDrop(snapshot, dragged, over, manages)).toEqual(want);
  });

  it("siblings are judged with every branch open, and by the tree, not by the stored lead", () => {
    // q names x as lead, but x leads no team: q stands at the top beside w.
    const s = { ...snapshot, assignees: [...snapshot.assignees, person("q", "d1", "x")] };
    expect(planPersonDrop(s, "q", "w", everyone).kind).toBe("reorder");
    expect(planPersonDrop(s, "q", "y", everyone).kind).toBe("none");
  });
});

describe("the new order", () => {
  it.each([
    [["a", "b", "c", "d"], "a", "c", ["b", "c", "a", "d"]],
    [["a", "b", "c", "d"], "d", "b", ["a", "d", "b", "c"]],
    [["a", "b"], "a", "missing", ["a", "b"]],
  ])("%j: %s onto %s", (ids, id, target, want) => {
    expect(movedTo(ids, id, target)).toEqual(want);
  });

  it("numbers everyone by their new place and loses nobody the order leaves out", () => {
    const people = [person("a"), person("b"), person("c")];
    const out = reorderedPeople(people, ["c", "a"]);
    expect(out.map((p) => [p.id, p.sortOrder])).toEqual([["c", 0], ["a", 1], ["b", 2]]);
    expect(people[0]!.sortOrder).toBe(0);
    expect(out[1]).not.toBe(people[0]);
  });
});
