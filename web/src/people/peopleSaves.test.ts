import { describe, expect, it } from "vitest";
import { EditRunner } from "../timeline/edits/editRunner";
import { fakeBackEnd, snapshotOf } from "../timeline/edits/testPorts";
import type { Assignee, Team } from "../transport/records";
import { createDepartment, createTeamUnderLead, deleteDepartment, runForDialog } from "./peopleSaves";

const person = (id: string, teamId = "", leadId = "", admin = false): Assignee => ({
  id, name: id, role: "", avatarColor: "", avatarUrl: "", sortOrder: 0, asanaGid: "", teamId, admin, leadId, generalAdmin: false, timeZone: "", dayAnchors: [],
});
const team = (id: string, adminId = ""): Team => ({ id, name: id, sortOrder: 0, adminId });

const setup = (assignees: Assignee[], teams: Team[] = []) => {
  const be = fakeBackEnd(snapshotOf([], { assignees, teams }));
  return { be, runner: new EditRunner(be.ports) };
};

describe("department saves", () => {
  it.each([
    ["with an admin names the person admin of the department they were moved into", "ana", ["create_team Ops ana", "set_department_admin team1 ana"]],
    ["without an admin sends only the department", null, ["create_team Ops null"]],
  ])("a new department %s", async (_n, admin, calls) => {
    const { be, runner } = setup([person("ana")]);
    await runForDialog(runner, createDepartment("  Ops ", admin));
    expect(be.calls).toEqual(calls);
  });

  it("a refused department hands the service's text to the dialog and sends nothing more", async () => {
    const { be, runner } = setup([person("ana")]);
    be.failNext("create_team Ops ana", "Only a general admin may do this");
    await expect(runForDialog(runner, createDepartment("Ops", "ana"))).rejects.toBe("Only a general admin may do this");
    expect(be.calls).toEqual(["create_team Ops ana"]);
    expect(be.errors).toEqual(["Only a general admin may do this"]);
  });

  it("deleting a department sends every member's move", async () => {
    const { be, runner } = setup([person("m1", "d1"), person("m2", "d1")], [team("d1"), team("d2")]);
    await runForDialog(runner, deleteDepartment("d1", [["m1", "d2"], ["m2", "d2"]]));
    expect(be.calls).toEqual(['delete_team d1 [["m1","d2"],["m2","d2"]]']);
    expect(be.shown().assignees.map((a) => a.teamId)).toEqual(["d2", "d2"]);
  });
});

describe("a new team under a lead", () => {
  it.each([
    ["from another department moves the lead up and makes them a lead", person("l", "d2", "x"), ["set_assignee_team l d1", "set_assignee_lead l null", "get_timeline", "set_assignee_admin l true"]],
    ["in the department under a lead moves them to the top", person("l", "d1", "x"), ["set_assignee_lead l null", "get_timeline", "set_assignee_admin l true"]],
    ["who already leads at the top sends nothing but the read", person("l", "d1", "", true), ["get_timeline"]],
  ])("%s", async (_n, lead, calls) => {
    const { be, runner } = setup([lead, person("x", lead.teamId)], [team("d1"), team("d2")]);
    await runForDialog(runner, createTeamUnderLead("l", "d1"));
    expect(be.calls).toEqual(calls);
  });

  it("a failed move stops before the lead is named", async () => {
    const { be, runner } = setup([person("l", "d2")], [team("d1"), team("d2")]);
    be.failNext("set_assignee_team l d1", "You may not move this person");
    await expect(runForDialog(runner, createTeamUnderLead("l", "d1"))).rejects.toBe("You may not move this person");
    expect(be.calls).toEqual(["set_assignee_team l d1"]);
  });
});
