import { describe, expect, it, vi } from "vitest";
import type { Assignee, AsanaUser, TimelineSnapshot } from "../transport/records";
import { snapshotOf } from "../timeline/edits/testPorts";
import {
  addEmployees,
  departmentLeads,
  importedTimeline,
  initialDepartment,
  initialWorkspace,
  NEW_DEPARTMENT,
  searchUsers,
  usersNotOnTimeline,
  type AddApi,
  type AddRequest,
} from "./addEmployees";

function person(id: string, extra: Partial<Assignee> = {}): Assignee {
  return {
    id,
    name: id,
    role: "",
    avatarColor: "",
    avatarUrl: "",
    sortOrder: 0,
    asanaGid: "",
    teamId: "",
    admin: false,
    leadId: "",
    generalAdmin: false,
    timeZone: "",
    dayAnchors: [],
    ...extra,
  };
}
const user = (gid: string, name: string, email = ""): AsanaUser => ({ gid, name, email, photoUrl: "" });

describe("the users offered", () => {
  it("leaves out users already linked to a person", () => {
    const users = [user("1", "Ana"), user("2", "Bo"), user("3", "Cy")];
    const people = [person("p1", { asanaGid: "2" }), person("p2")];
    expect(usersNotOnTimeline(users, people).map((u) => u.gid)).toEqual(["1", "3"]);
  });

  it.each([
    ["", ["1", "2", "3"]],
    ["  ana ", ["1"]],
    ["EXAMPLE.org", ["2"]],
    ["bo bo@", ["2"]],
    ["zed", []],
  ])("search %j", (search, gids) => {
    const users = [user("1", "Ana Ruiz", "ana@example.com"), user("2", "Bo", "bo@example.org"), user("3", "Cy")];
    expect(searchUsers(users, search).map((u) => u.gid)).toEqual(gids);
  });
});

describe("the dialog's first choices", () => {
  const teams = [
    { id: "t1", name: "Design", sortOrder: 0, adminId: "" },
    { id: "t2", name: "Copy", sortOrder: 1, adminId: "" },
  ];
  it.each([
    [teams, "t2", "t2"],
    [teams, "gone", "t1"],
    [teams, null, "t1"],
    [[], "t2", NEW_DEPARTMENT],
  ])("department over %j with %j", (list, preselected, expected) => {
    expect(initialDepartment(list, preselected)).toBe(expected);
  });

  it.each([
    [[{ gid: "a" }, { gid: "b" }], "b", "b"],
    [[{ gid: "a" }, { gid: "b" }], "gone", "a"],
    [[{ gid: "a" }], null, "a"],
    [[], "a", null],
  ])("workspace of %j remembering %j", (workspaces, remembered, expected) => {
    expect(initialWorkspace(workspaces, remembered)).toBe(expected);
  });

  it("lists a department's leads, those without a lead of their own first", () => {
    const people = [
      person("sub", { teamId: "t1", admin: true, leadId: "top" }),
      person("member", { teamId: "t1" }),
      person("other", { teamId: "t2", admin: true }),
      person("top", { teamId: "t1", admin: true }),
    ];
    expect(departmentLeads(people, "t1").map((p) => p.id)).toEqual(["top", "sub"]);
    expect(departmentLeads(people, "t3")).toEqual([]);
  });
});

// A back end that links each imported user to a new person and records the calls.
function fakeApi(fail?: string) {
  const calls: string[] = [];
  let server: TimelineSnapshot = snapshotOf([], { assignees: [person("lead", { teamId: "t1", admin: true })] });
  const answer = (name: string, change: (a: Assignee) => Assignee, id: string) => {
    calls.push(`${name} ${id}`);
    if (fail === name) return Promise.reject(`${name} refused`);
    server = { ...server, assignees: server.assignees.map((a) => (a.id === id ? change(a) : a)) };
    return Promise.resolve(server);
  };
  const api: AddApi = {
    asanaImport: async (_w, picked) => {
      calls.push(`import ${picked.map((p) => p.gid).join(",")}`);
      // A user Asana did not answer for does not become a person.
      const made = picked.filter((p) => p.gid !== "ghost").map((p) => person(`p-${p.gid}`, { asanaGid: p.gid, name: p.name }));
      server = { ...server, assignees: [...server.assignees, ...made] };
      return { timeline: server };
    },
    createTeam: (name, id) => answer(`create_team ${name}`, (a) => ({ ...a, teamId: "t-new" }), id),
    setAssigneeTeam: (id, teamId) => answer(`team ${teamId}`, (a) => ({ ...a, teamId }), id),
    setAssigneeRole: (id, role) => answer(`role ${role}`, (a) => ({ ...a, role }), id),
    setAssigneeLead: (id, leadId) => answer(`lead ${leadId}`, (a) => ({ ...a, leadId }), id),
  };
  return { api, calls, server: () => server };
}

const request = (over: Partial<AddRequest>): AddRequest => ({
  workspace: "w",
  picked: [
    { gid: "a", name: "Ana" },
    { gid: "b", name: "Bo" },
  ],
  department: "t1",
  newDepartmentName: "",
  role: "",
  leadId: null,
  ...over,
});

describe("addEmployees", () => {
  it("two people into a new department: create_team once with the first, set_assignee_team once for the second", async () => {
    const { api, calls, server } = fakeApi();
    const adopted: TimelineSnapshot[] = [];
    await addEmployees(request({ department: NEW_DEPARTMENT, newDepartmentName: "  Studio " }), api, (s) => adopted.push(s));
    expect(calls).toEqual(["import a,b", "create_team Studio p-a", "team t-new p-b"]);
    expect(adopted).toHaveLength(2);
    expect(adopted.at(-1)).toBe(server());
  });

  it("into an existing department with a role and a lead, skipping users who did not become people", async () => {
    const { api, calls } = fakeApi();
    const picked = [
      { gid: "a", name: "Ana" },
      { gid: "ghost", name: "Nobody" },
    ];
    await addEmployees(request({ picked, role: " Copywriter ", leadId: "lead" }), api, () => undefined);
    expect(calls).toEqual(["import a,ghost", "team t1 p-a", "role  Copywriter  p-a", "lead lead p-a"]);
  });

  it.each([
    ["nobody selected", { picked: [] }, "Select at least one person"],
    ["a new department without a name", { department: NEW_DEPARTMENT, newDepartmentName: "   " }, "Enter a department name"],
  ])("%s is refused before anything is sent", async (_case, over, message) => {
    const { api, calls } = fakeApi();
    await expect(addEmployees(request(over), api, () => undefined)).rejects.toBe(message);
    expect(calls).toEqual([]);
  });

  it("a failure stops the steps after it and keeps those before", async () => {
    const { api, calls } = fakeApi("team t1");
    const adopted: TimelineSnapshot[] = [];
    await expect(addEmployees(request({ role: "Lead" }), api, (s) => adopted.push(s))).rejects.toBe("team t1 refused");
    expect(calls).toEqual(["import a,b", "team t1 p-a"]);
    expect(adopted).toHaveLength(1);
  });
});

describe("importedTimeline", () => {
  it("takes the timeline the import answered with, and reads it afresh when the service could not", async () => {
    const answered = snapshotOf([]);
    const fresh = snapshotOf([], { updatedAt: "fresh" });
    const read = vi.fn(async () => fresh);
    expect(await importedTimeline({ timeline: answered }, read)).toEqual({ timeline: answered });
    expect(read).not.toHaveBeenCalled();
    expect(await importedTimeline({ timeline: null }, read)).toEqual({ timeline: fresh });
    expect(read).toHaveBeenCalledTimes(1);
  });
});
