import { describe, expect, it } from "vitest";
import { departmentMenuItems, departmentMenuPlace } from "./departmentMenu";

describe("department menu items", () => {
  const run = () => {};
  it.each([
    ["a general admin gets every item, in order", { onRename: run, onNewDepartment: run, onNewTeam: run, onDepartmentAdmin: run, onDelete: run },
      ["Rename…", "New Department…", "New Team…", "Department admin…", "Delete department…"]],
    ["with the add-people dialog", { onRename: run, onNewDepartment: run, onNewTeam: run, onAddEmployees: run, onDepartmentAdmin: run, onDelete: run },
      ["Rename…", "New Department…", "New Team…", "Add Employees…", "Department admin…", "Delete department…"]],
    ["a department admin gets rename and new team", { onRename: run, onNewTeam: run }, ["Rename…", "New Team…"]],
    ["nothing offered, no items", {}, []],
  ])("%s", (_n, actions, labels) => {
    expect(departmentMenuItems(actions).map((i) => i.label)).toEqual(labels);
  });
});

describe("department menu place", () => {
  const win = { width: 1000, height: 800 };
  it.each([
    ["below the button", { left: 100, top: 100, bottom: 124 }, 200, { left: 100, top: 128 }],
    ["no further right than the window width minus 248", { left: 900, top: 100, bottom: 124 }, 200, { left: 752, top: 128 }],
    ["above the button when it would leave the window below", { left: 100, top: 700, bottom: 724 }, 200, { left: 100, top: 496 }],
    ["inside the window when it fits neither way", { left: 100, top: 100, bottom: 124 }, 790, { left: 100, top: 8 }],
  ])("%s", (_n, button, height, place) => {
    expect(departmentMenuPlace(button, height, win)).toEqual(place);
  });
});
