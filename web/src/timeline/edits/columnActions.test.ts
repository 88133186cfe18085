import { describe, expect, it } from "vitest";
import type { Assignee } from "../../transport/records";
import { planPersonDrop } from "../../people/personDrop";
import { EditRunner } from "./editRunner";
import { renameDepartment, renamedTo, reorderPeople } from "./columnActions";
import { fakeBackEnd, snapshotOf } from "./testPorts";

const person = (id: string, teamId = "", leadId = "", admin = false): Assignee => ({
  id, name: id, role: "", avatarColor: "", avatarUrl: "", sortOrder: 0, asanaGid: "", teamId, admin, leadId, generalAdmin: false, timeZone: "", dayAnchors: [],
});

describe("reordering people", () => {
  const people = () =>
    snapshotOf([], {
      assignees: [person("l", "d", "", true), person("a", "d", "l"), person("other", "d"), person("b", "d", "l")],
      teams: [{ id: "d", name: "D", sortOrder: 0, adminId: "" }],
    });

  it("shows the new order at once, sends only the siblings, and the answer keeps that order", async () => {
    const snap = people();
    const plan = planPersonDrop(snap, "b", "a", () => true);
    if (plan.kind !== "reorder") throw new Error(plan.kind);
    const be = fakeBackEnd(snap);
    const runner = new EditRunner(be.ports);
    const done = runner.run(reorderPeople(plan.order, plan.sent));
    expect(be.shown().assignees.map((p) => `${p.id}${p.sortOrder}`)).toEqual(["l0", "b1", "a2", "other3"]);
    await done;
    expect(be.calls).toEqual(["reorder_assignees b,a"]);
    // "other" keeps its place between them on the server: only the siblings traded places.
    expect(be.server().assignees.map((p) => p.id)).toEqual(["l", "b", "other", "a"]);
  });

  it("a refusal shows its text and the column goes back to the stored order", async () => {
    const be = fakeBackEnd(people());
    be.failNext("reorder_assignees b,a", "You can't change this person");
    await new EditRunner(be.ports).run(reorderPeople(["l", "b", "a", "other"], ["b", "a"]));
    expect(be.errors).toEqual(["You can't change this person"]);
    expect(be.shown().assignees.map((p) => p.id)).toEqual(["l", "a", "other", "b"]);
  });
});

describe("renaming a department", () => {
  it.each<[string, string, string | null]>([
    ["a new name is sent trimmed", "  Sales EU ", "Sales EU"],
    ["the same name sends nothing", "Sales", null],
    ["the same name with spaces around sends nothing", " Sales ", null],
    ["an empty name sends nothing", "   ", null],
  ])("%s", (_n, typed, want) => {
    expect(renamedTo("Sales", typed)).toBe(want);
  });

  it("sends rename_team through the queue and adopts the answer", async () => {
    const be = fakeBackEnd(snapshotOf([], { teams: [{ id: "d", name: "Sales", sortOrder: 0, adminId: "" }] }));
    await new EditRunner(be.ports).run(renameDepartment("d", "Sales EU"));
    expect(be.calls).toEqual(["rename_team d Sales EU"]);
    expect(be.shown().teams[0]!.name).toBe("Sales EU");
  });
});
