import { describe, expect, it } from "vitest";
import { deleteItemState, filterTeams, moveGroups, offersMoveTo, placeMenu, placeSubmenu, sortTeams, type MenuTeam } from "./profileMenuModel";

const design: MenuTeam = { id: "d", name: "Design", leads: [{ id: "l1", name: "Lena" }, { id: "l2", name: "Marek" }] };
const sales: MenuTeam = { id: "s", name: "sales", leads: [] };
const eng: MenuTeam = { id: "e", name: "Éngineering", leads: [{ id: "l3", name: "Olga Brandt" }] };

describe("sortTeams", () => {
  it("orders by name ignoring case and accents", () => {
    expect(sortTeams([sales, design, eng, { id: "a", name: "art", leads: [] }]).map((t) => t.id)).toEqual(["a", "d", "e", "s"]);
  });
});

describe("filterTeams", () => {
  it.each([
    ["an empty query keeps all", "  ", ["d", "s", "e"]],
    ["matches the department name in any case", "SAL", ["s"]],
    ["a lead's name shows the department", "marek", ["d"]],
    ["a lead's surname after a blank", " brandt ", ["e"]],
    ["text across the joined names", "lena marek", ["d"]],
    ["nothing found", "zzz", []],
  ])("%s", (_n, query, ids) => {
    expect(filterTeams([design, sales, eng], query).map((t) => t.id)).toEqual(ids);
  });
});

describe("moveGroups", () => {
  const flags = (g: ReturnType<typeof moveGroups>) =>
    g.flatMap((x) => x.entries.map((e) => `${e.label}${e.current ? " current" : ""}${e.disabled ? " disabled" : ""} | ${e.title}`));

  it("a person in a department under none of its leads sees the department current and disabled", () => {
    expect(flags(moveGroups([design, sales], "d", "", true))).toEqual([
      "Design current disabled | Design (current)",
      "Lena | Lena's team",
      "Marek | Marek's team",
      "sales | sales",
    ]);
  });

  it("a person under a lead sees the lead current and the department enabled", () => {
    expect(flags(moveGroups([design], "d", "l2", true))).toEqual(["Design | Design", "Lena | Lena's team", "Marek current disabled | Marek's team (current)"]);
  });

  it("a lead of another department whose id matches is not current", () => {
    expect(flags(moveGroups([design, eng], "e", "l1", true))[3]).toBe("Éngineering current disabled | Éngineering (current)");
  });

  it("without a join action the departments cannot be chosen", () => {
    expect(moveGroups([design], "x", "", false)[0]!.entries.map((e) => e.disabled)).toEqual([true, false, false]);
  });

  it("choosing carries the department and the lead, or null for the department", () => {
    expect(moveGroups([design], "", "", true)[0]!.entries.map((e) => [e.teamId, e.leadId])).toEqual([["d", null], ["d", "l1"], ["d", "l2"]]);
  });
});

describe("deleteItemState", () => {
  it.each([
    ["one's own profile is disabled with its title", "p", "p", { disabled: true, title: "You are signed in with this profile" }],
    ["another person is enabled", "q", "p", { disabled: false }],
    ["without a session it is enabled", "q", null, { disabled: false }],
  ])("%s", (_n, person, me, state) => {
    expect(deleteItemState(person, me)).toEqual(state);
  });
});

describe("placement", () => {
  const win = { width: 1000, height: 800 };
  const at = (left: number, top: number, w = 24, h = 24) => ({ left, top, right: left + w, bottom: top + h });

  it.each([
    ["under the trigger, 4 px down", at(100, 100), 200, { left: 100, top: 128 }],
    ["kept 8 px from the right edge", at(950, 100), 200, { left: 832, top: 128 }],
    ["kept 8 px from the left edge", at(2, 100), 200, { left: 8, top: 128 }],
    ["above the trigger when it would reach below", at(100, 700), 200, { left: 100, top: 496 }],
    ["moved up just enough when it fits neither way", at(100, 150), 700, { left: 100, top: 92 }],
  ])("main menu %s", (_n, trigger, height, place) => {
    expect(placeMenu(trigger, height, win)).toEqual(place);
  });

  it.each([
    ["right of the item, 5 px up", at(100, 100, 160, 44), 300, { left: 264, top: 95 }],
    ["left of the item near the right edge", at(800, 100, 160, 44), 300, { left: 556, top: 95 }],
    ["never above the top margin", at(100, 4, 160, 44), 300, { left: 264, top: 8 }],
    ["kept inside at the bottom", at(100, 700, 160, 44), 300, { left: 264, top: 492 }],
  ])("submenu %s", (_n, item, height, place) => {
    expect(placeSubmenu(item, height, win)).toEqual(place);
  });
});

describe("offersMoveTo", () => {
  it.each([
    ["departments to choose", 2, true, false, true],
    ["no department, but one can be made", 0, true, true, true],
    ["no department and none can be made: never an empty submenu", 0, true, false, false],
    ["moving not offered", 3, false, true, false],
  ])("%s", (_n, count, canJoin, canMake, shown) => {
    expect(offersMoveTo(count, canJoin, canMake)).toBe(shown);
  });
});
