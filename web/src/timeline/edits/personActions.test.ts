import { describe, expect, it } from "vitest";
import type { Assignee } from "../../transport/records";
import { EditRunner } from "./editRunner";
import { adminSwitchAsks, movePerson } from "./personActions";
import { fakeBackEnd, snapshotOf } from "./testPorts";

const person = (id: string, teamId: string, leadId = ""): Assignee => ({
  id, name: id, role: "", avatarColor: "", avatarUrl: "", sortOrder: 0, asanaGid: "", teamId, admin: false, leadId, generalAdmin: false, timeZone: "", dayAnchors: [],
});

describe("movePerson", () => {
  const people = () => snapshotOf([], { assignees: [person("a", "d1", "l1"), person("l1", "d1"), person("l2", "d2")] });

  it.each([
    ["to their own department with a new lead sends only the lead", "d1", "l2", ["set_assignee_lead a l2"]],
    ["to another department with no lead clears the lead after the move", "d2", null, ["set_assignee_team a d2", "set_assignee_lead a null"]],
    ["to the same department and lead sends nothing", "d1", "l1", []],
    ["with itself as lead means no lead", "d1", "a", ["set_assignee_lead a null"]],
  ])("%s", async (_n, team, lead, calls) => {
    const be = fakeBackEnd(people());
    await new EditRunner(be.ports).run(movePerson("a", team, lead));
    expect(be.calls).toEqual(calls);
  });
});

describe("adminSwitchAsks", () => {
  it.each([
    ["on for someone under a plain lead asks", "l1", true, true],
    ["on for someone at the top of a department does not ask", "", true, false],
    ["on for someone under a department admin does not ask", "da", true, false],
    ["off never asks", "l1", false, false],
  ])("%s", (_n, leadId, on, asks) => {
    expect(adminSwitchAsks({ leadId }, on, [{ adminId: "da" }, { adminId: "" }])).toBe(asks);
  });
});
