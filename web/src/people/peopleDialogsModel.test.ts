import { describe, expect, it } from "vitest";
import {
  checkDepartmentName,
  checkNewTeam,
  claimTexts,
  deletePersonSubtitle,
  departmentMoves,
  moveEveryone,
  moveOne,
  reportIds,
  reportsBoxLabel,
  reportsOf,
  searchable,
  slotCountOf,
} from "./peopleDialogsModel";

const p = (id: string, leadId = "") => ({ id, leadId });
const slots = (...owners: string[]) => owners.map((assigneeId) => ({ assigneeId, delta: "" }));
const offline = (assigneeId: string) => ({ assigneeId, delta: "lunch" });

describe("reports", () => {
  const people = [p("boss"), p("a", "boss"), p("b", "boss"), p("a1", "a"), p("a11", "a1"), p("x"), p("loop1", "loop2"), p("loop2", "loop1")];

  it.each([
    ["follows leads downwards through every level", "boss", ["a", "b", "a1", "a11"]],
    ["a middle lead has only their own branch", "a", ["a1", "a11"]],
    ["nobody under a plain member", "x", []],
    ["a loop counts each person once and never the person", "loop1", ["loop2"]],
  ])("%s", (_n, id, ids) => {
    expect(reportIds(people, id)).toEqual(ids);
  });

  it("counts the reports and their slots; none gives no reports", () => {
    const all = slots("boss", "a", "a", "a11", "x", "b");
    expect(reportsOf(people, all, "boss")).toEqual({ count: 4, slotCount: 4 });
    expect(reportsOf(people, all, "a")).toEqual({ count: 2, slotCount: 1 });
    expect(reportsOf(people, all, "x")).toBeUndefined();
  });

  it("counts a person's own tasks, never the Offline slots the system lays for them", () => {
    const all = [...slots("a", "a11"), offline("a"), offline("a"), offline("a11")];
    expect(slotCountOf(all, "a")).toBe(1);
    expect(slotCountOf([offline("x")], "x")).toBe(0);
    expect(reportsOf(people, all, "a")).toEqual({ count: 2, slotCount: 1 });
  });
});

describe("texts", () => {
  it.each([
    [0, "This can’t be undone."],
    [1, "With 1 slot and comments. This can’t be undone."],
    [7, "With 7 slots and comments. This can’t be undone."],
  ])("delete subtitle for %i slots", (n, text) => {
    expect(deletePersonSubtitle(n)).toBe(text);
  });

  it.each([
    [1, "Also delete everyone under them (1 person)"],
    [3, "Also delete everyone under them (3 people)"],
  ])("reports box for %i", (n, text) => {
    expect(reportsBoxLabel(n)).toBe(text);
  });

  it("the claim dialog names both people", () => {
    expect(claimTexts("Bruno", "Ana")).toEqual({
      title: "Sign in as Bruno?",
      subtitle: "Your login moves to Bruno. Ana stays on the board without a login.",
    });
  });

  it.each([
    [6, false],
    [7, true],
  ])("%i options searchable: %s", (n, yes) => {
    expect(searchable(n)).toBe(yes);
  });
});

describe("checks", () => {
  it.each([
    ["", "Enter a department name"],
    [" \t\u00a0 ", "Enter a department name"],
    [" Design ", null],
  ])("department name %j", (name, message) => {
    expect(checkDepartmentName(name)).toBe(message);
  });

  it.each([
    ["", "", "Choose the team lead"],
    ["", "d", "Choose the team lead"],
    ["l", "", "Choose the department"],
    ["l", "d", null],
  ])("new team lead %j department %j", (lead, dept, message) => {
    expect(checkNewTeam(lead, dept)).toBe(message);
  });
});

describe("department moves", () => {
  const members = ["m1", "m2", "m3"];

  it("moving everyone then one member elsewhere keeps the others and blanks the all choice", () => {
    const choice = moveOne(moveEveryone(members, "d2"), "m2", "d3");
    expect(choice.all).toBe("");
    expect(departmentMoves(members, choice)).toEqual({ moves: [["m1", "d2"], ["m2", "d3"], ["m3", "d2"]] });
  });

  it("a member without a target stops the save", () => {
    expect(departmentMoves(members, moveOne({ all: "", targets: {} }, "m1", "d2"))).toEqual({ error: "Choose a department for everyone" });
  });

  it("a department nobody is in needs no choice", () => {
    expect(departmentMoves([], { all: "", targets: {} })).toEqual({ moves: [] });
  });
});
