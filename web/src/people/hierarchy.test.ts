import { describe, expect, it } from "vitest";
import type { Assignee, Team } from "../transport/records";
import {
  collapsedStorageKey,
  columnLines,
  lacksLead,
  parseCollapsed,
  peopleHierarchy,
  revealKeys,
  serializeCollapsed,
  toggled,
  withoutKeys,
} from "./hierarchy";

const person = (id: string, teamId = "", leadId = "", admin = false): Assignee => ({
  id, name: id, role: "", avatarColor: "", avatarUrl: "", sortOrder: 0, asanaGid: "", teamId, admin, leadId, generalAdmin: false, timeZone: "", dayAnchors: [],
});
const team = (id: string, sortOrder = 0): Team => ({ id, name: `Dept ${id}`, sortOrder, adminId: "" });

/** The column as text: "d1" for a department line ("d1+" collapsed), "  p@2^l" for a person at depth 2 under l ("+" collapsed, "*" with reports, "!" no-lead mark). */
function drawn(assignees: Assignee[], teams: Team[], collapsed: string[] = []): string[] {
  return columnLines(peopleHierarchy({ assignees, teams }, new Set(collapsed))).map((l) =>
    l.kind === "team"
      ? `${l.teamId}${l.collapsed ? "+" : ""}`
      : `${l.assignee.id}@${l.depth}${l.parentId ? `^${l.parentId}` : ""}${l.hasReports ? "*" : ""}${l.collapsed ? "+" : ""}${lacksLead(l, teams.find((t) => t.id === l.teamId)?.adminId) ? "!" : ""}`,
  );
}

describe("people hierarchy", () => {
  const teams = [team("d1", 1), team("d2", 2)];
  it.each<[string, Assignee[], Team[], string[], string[]]>([
    ["people without a department come as a flat group", [person("a"), person("b")], [], [], ["a@0", "b@0"]],
    [
      "reports nest under their lead, children in list order, depth one more per lead",
      [person("x", "d1", "l"), person("l", "d1", "", true), person("y", "d1", "m"), person("m", "d1", "l", true)],
      teams,
      [],
      ["d1", "l@1*", "x@2^l", "m@2^l*", "y@3^m", "d2"],
    ],
    ["a deleted department's member is listed without a department", [person("a", "gone"), person("b", "d1", "", true)], [team("d1")], [], ["a@0", "d1", "b@1"]],
    [
      "two leads naming each other: the first listed moves to the top, the other stays under it",
      [person("p", "d1", "q", true), person("q", "d1", "p", true)],
      [team("d1")],
      [],
      ["d1", "p@1*", "q@2^p"],
    ],
    [
      "a lead in another department, or a lead who leads no team, leaves the person at the top with the mark",
      [person("l2", "d2", "", true), person("a", "d1", "l2"), person("n", "d1"), person("b", "d1", "n"), person("lead", "d1", "l2", true)],
      teams,
      [],
      ["d2", "l2@1", "d1", "a@1!", "n@1!", "b@1!", "lead@1"],
    ],
    ["naming oneself as lead is no lead", [person("s", "d1", "s", true)], [team("d1")], [], ["d1", "s@1"]],
    [
      "a collapsed department shows only its header",
      [person("l", "d1", "", true), person("x", "d1", "l")],
      [team("d1")],
      ["team:d1"],
      ["d1+"],
    ],
    [
      "a collapsed lead keeps its line and hides every report below it",
      [person("l", "d1", "", true), person("m", "d1", "l", true), person("y", "d1", "m"), person("z", "d1")],
      [team("d1")],
      ["lead:l"],
      ["d1", "l@1*+", "z@1!"],
    ],
    ["a lead key on someone without reports changes nothing", [person("a", "d1", "", true)], [team("d1")], ["lead:a"], ["d1", "a@1"]],
    [
      "empty departments come after all others, by their sort order, whatever the list order",
      [person("a", "d2", "", true)],
      [team("e3", 3), team("d2", 2), team("e1", 1)],
      ["team:e3"],
      ["d2", "a@1", "e1", "e3+"],
    ],
    [
      "groups come in the order of their first person",
      [person("b", "d2", "", true), person("a"), person("c", "d1", "", true)],
      teams,
      [],
      ["d2", "b@1", "a@0", "d1", "c@1"],
    ],
  ])("%s", (_name, assignees, ts, collapsed, want) => {
    expect(drawn(assignees, ts, collapsed)).toEqual(want);
  });

  it("the no-lead mark spares the department's admin, who is not a lead", () => {
    const people = [person("adm", "d1"), person("x", "d1"), person("y", "d2")];
    expect(drawn(people, [{ ...team("d1"), adminId: "adm" }, team("d2")])).toEqual(["d1", "adm@1", "x@1!", "d2", "y@1!"]);
  });

  it("a cycle of three breaks once and keeps every member", () => {
    const people = [person("a", "d1", "c", true), person("b", "d1", "a", true), person("c", "d1", "b", true)];
    expect(drawn(people, [team("d1")])).toEqual(["d1", "a@1*", "b@2^a*", "c@3^b"]);
  });

  it("a long chain of leads is walked without running out of stack", () => {
    const people = Array.from({ length: 5000 }, (_, i) => person(`p${i}`, "d1", i === 0 ? "" : `p${i - 1}`, true));
    const lines = drawn(people, [team("d1")]);
    expect(lines.length).toBe(5001);
    expect(lines.at(-1)).toBe("p4999@5000^p4998");
  });
});

describe("reveal keys", () => {
  const people = [person("l", "d1", "", true), person("m", "d1", "l", true), person("x", "d1", "m"), person("c1", "d1", "c2"), person("c2", "d1", "c1"), person("free")];
  it.each([
    ["a person without a department needs nothing open", "free", []],
    ["the department, then each lead up the chain", "x", ["team:d1", "lead:m", "lead:l"]],
    ["a chain that comes back stops at the repeat", "c1", ["team:d1", "lead:c2"]],
    ["an unknown person needs nothing", "nobody", []],
  ])("%s", (_n, id, keys) => {
    expect(revealKeys({ assignees: people }, id)).toEqual(keys);
  });

  it("opening them shows the person again", () => {
    const collapsed = new Set(["team:d1", "lead:l", "lead:m", "team:other"]);
    const opened = withoutKeys(collapsed, revealKeys({ assignees: people }, "x"));
    expect([...opened]).toEqual(["team:other"]);
    expect(drawn(people, [team("d1")], [...opened])).toContain("x@3^m");
    expect(withoutKeys(opened, ["lead:l"])).toBe(opened);
  });
});

describe("stored collapsed set", () => {
  it.each([
    ["a stored list", '["team:a","lead:b"]', ["team:a", "lead:b"]],
    ["nothing stored", null, []],
    ["text that is not JSON", "{oops", []],
    ["JSON that is not a list", '{"team:a":true}', []],
    ["a list with stray values keeps its keys", '["team:a",3,null]', ["team:a"]],
  ])("%s", (_n, text, keys) => {
    expect([...parseCollapsed(text)]).toEqual(keys);
  });

  it("is kept per viewer, and under \"anyone\" without one", () => {
    expect([collapsedStorageKey("assignee-2"), collapsedStorageKey(null), collapsedStorageKey("")]).toEqual([
      "qv-collapsed:assignee-2",
      "qv-collapsed:anyone",
      "qv-collapsed:anyone",
    ]);
  });

  it("a toggle adds or removes one key and the set reads back as written", () => {
    const once = toggled(new Set(["team:a"]), "lead:b");
    expect([...parseCollapsed(serializeCollapsed(once))]).toEqual(["team:a", "lead:b"]);
    expect([...toggled(once, "team:a")]).toEqual(["lead:b"]);
  });
});
