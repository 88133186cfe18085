import { describe, expect, it, vi } from "vitest";
import { WriteQueue } from "../timeline/edits/writeQueue";
import { snapshotOf } from "../timeline/edits/testPorts";
import type { SessionUser, TeamHolidays, TimelineSnapshot } from "../transport/records";
import { accountActions, type AccountApi } from "./accountActions";

const DAY = 86_400_000;
const SESSION: SessionUser = { login: "Ana", displayName: "Ana", assigneeId: "p1", avatarUrl: "", showHours: false };

interface Setup {
  zone?: string;
  appZone?: string;
  generalAdmin?: boolean;
  /** Commands that fail, with their texts (a value of null rejects with no text). */
  refuse?: Record<string, string | null>;
  /** Days set_assignee_day_start refuses. */
  refuseDays?: number[];
  beforeLogout?: () => Promise<void>;
}

function setup(o: Setup = {}) {
  const calls: string[] = [];
  const shown: string[] = [];
  const sessions: (SessionUser | null)[] = [];
  const errors: string[] = [];
  let appZone = o.appZone ?? "Europe/Madrid";
  const answer = (name: string, detail = ""): Promise<TimelineSnapshot> => {
    calls.push(detail ? `${name} ${detail}` : name);
    if (o.refuse && name in o.refuse) {
      const text = o.refuse[name];
      return Promise.reject(text == null ? {} : text);
    }
    return Promise.resolve(snapshotOf([], { updatedAt: name }));
  };
  const api: AccountApi = {
    updateAssignee: (id, name, url) => answer("update_assignee", `${id} ${name} ${url === null ? "keep" : url}`),
    setAssigneeRole: (id, role) => answer("set_assignee_role", `${id} ${role}`),
    setAssigneeTimeZone: (id, zone, by, ga) => answer("set_assignee_time_zone", `${id} ${zone} by ${by} ${ga}`),
    setAssigneeDayStart: (_id, day, minutes) => {
      if (o.refuseDays?.includes(day)) {
        calls.push(`set_assignee_day_start ${day / DAY} refused`);
        return Promise.reject("That workday has already started");
      }
      return answer("set_assignee_day_start", `${day / DAY} ${minutes}`);
    },
    setTimeZone: (zone) => answer("set_time_zone", zone),
    setPlanningEdge: (m) => (calls.push(`set_planning_edge ${m}`), Promise.reject("ignored")),
    setTeamHolidays: (h) => answer("set_team_holidays", h.ranges.map((r) => r.join("/")).join(",")),
    authSession: () => (calls.push("auth_session"), Promise.resolve(SESSION)),
    authSetShowHours: (value) => (calls.push(`auth_set_show_hours ${value}`), Promise.resolve({ ...SESSION, showHours: value })),
    authLogout: () => (calls.push("auth_logout"), o.refuse && "auth_logout" in o.refuse ? Promise.reject("gone") : Promise.resolve()),
  };
  const queue = new WriteQueue();
  const actions = accountActions({
    api,
    queue,
    commit: async (run) => {
      try {
        return await run();
      } catch (e) {
        errors.push(String(e));
        throw e;
      }
    },
    adopt: (s) => shown.push(s.updatedAt),
    viewer: () => ({ id: "p1", name: "Ana", timeZone: o.zone ?? "", generalAdmin: o.generalAdmin ?? true }),
    appZone: () => appZone,
    setAppZone: (z) => {
      appZone = z;
      calls.push(`app zone ${z}`);
    },
    setPlanningEdge: (m) => calls.push(`local edge ${m}`),
    setHolidays: () => calls.push("local holidays"),
    onSessionChange: (s) => sessions.push(s),
    closeDetails: () => calls.push("close details"),
    beforeLogout: o.beforeLogout,
    reportError: (m) => errors.push(m),
  });
  return { actions, calls, shown, sessions, errors, queue };
}

describe("the time zone", () => {
  it.each([
    // own zone, app zone, general admin, chosen → commands
    ["", "Europe/Madrid", true, "Asia/Kolkata", ["set_assignee_time_zone p1 Asia/Kolkata by p1 true", "set_time_zone Asia/Kolkata", "app zone Asia/Kolkata"]],
    ["Asia/Kolkata", "Europe/Madrid", true, "Asia/Kolkata", ["set_time_zone Asia/Kolkata", "app zone Asia/Kolkata"]],
    ["", "Europe/Madrid", true, "Europe/Madrid", ["set_assignee_time_zone p1 Europe/Madrid by p1 true"]],
    // Only a general admin may move the team's zone: anyone else changes their own only.
    ["", "Europe/Madrid", false, "Asia/Kolkata", ["set_assignee_time_zone p1 Asia/Kolkata by p1 false"]],
    ["Asia/Kolkata", "Europe/Madrid", false, "Asia/Kolkata", []],
  ] as const)("own %j, app %s, general admin %s, choosing %s", async (zone, appZone, generalAdmin, chosen, sent) => {
    const t = setup({ zone, appZone, generalAdmin });
    await t.actions.changeZone(chosen);
    expect(t.calls).toEqual(sent);
  });

  it("skips the team zone when the own zone is refused", async () => {
    const t = setup({ refuse: { set_assignee_time_zone: "Unknown time zone Mars/Base" } });
    await t.actions.changeZone("Mars/Base");
    expect(t.calls).toEqual(["set_assignee_time_zone p1 Mars/Base by p1 true"]);
    expect(t.errors).toEqual(["Unknown time zone Mars/Base"]);
  });
});

describe("the day edge", () => {
  it("saves from the day given, and adopts the answer and the session", async () => {
    const t = setup();
    expect(await t.actions.changeDayEdge(480, 10 * DAY)).toEqual({ savedFrom: 10 * DAY });
    await t.queue.idle();
    expect(t.calls).toEqual(["set_assignee_day_start 10 480", "auth_session"]);
    expect(t.shown).toEqual(["set_assignee_day_start"]);
    expect(t.sessions).toEqual([SESSION]);
  });

  it("tries the day after when the first day is refused", async () => {
    const t = setup({ refuseDays: [10 * DAY] });
    expect(await t.actions.changeDayEdge(480, 10 * DAY)).toEqual({ savedFrom: 11 * DAY });
    expect(t.calls.slice(0, 2)).toEqual(["set_assignee_day_start 10 refused", "set_assignee_day_start 11 480"]);
  });

  it("answers the last refusal when both days fail", async () => {
    const t = setup({ refuseDays: [10 * DAY, 11 * DAY] });
    expect(await t.actions.changeDayEdge(480, 10 * DAY)).toEqual({ error: "That workday has already started" });
    expect(t.shown).toEqual([]);
  });
});

describe("name, position and photo", () => {
  it("saves the name keeping the photo, and answers null", async () => {
    const t = setup();
    expect(await t.actions.rename("Ana Lucía")).toBeNull();
    expect(t.calls[0]).toBe("update_assignee p1 Ana Lucía keep");
    expect(t.shown).toEqual(["update_assignee"]);
  });

  it.each([
    ["rename", "update_assignee", "The name is too long", "The name is too long"],
    ["rename", "update_assignee", null, "Could not save the name"],
    ["setRole", "set_assignee_role", "The role is too long", "The role is too long"],
    ["setRole", "set_assignee_role", null, "Could not save the position"],
  ] as const)("%s answers the refusal of %s (%j) as %j", async (action, command, text, shown) => {
    const t = setup({ refuse: { [command]: text } });
    expect(await t.actions[action]("x")).toBe(shown);
    expect(t.shown).toEqual([]);
  });

  it("sends the photo with the current name, and drops a failure", async () => {
    const t = setup({ refuse: { update_assignee: "This photo is too large" } });
    await expect(t.actions.setPhoto("data:image/jpeg;base64,AA")).resolves.toBeUndefined();
    expect(t.calls).toEqual(["update_assignee p1 Ana data:image/jpeg;base64,AA"]);
  });
});

describe("team settings, view and log out", () => {
  it("keeps the holidays and the planning edge locally before the service answers", async () => {
    const t = setup();
    const saved = t.actions.changeHolidays({ mode: "none", ranges: [[12, 24, 1, 2]], workers: [] });
    expect(t.calls).toEqual(["local holidays"]);
    await saved;
    expect(t.calls).toEqual(["local holidays", "set_team_holidays 12/24/1/2"]);

    t.actions.changePlanningEdge(900);
    expect(t.calls.slice(-2)).toEqual(["local edge 900", "set_planning_edge 900"]);
  });

  it("shows a planning edge the service refused in the error bar", async () => {
    const t = setup();
    t.actions.changePlanningEdge(900);
    await vi.waitFor(() => expect(t.errors).toEqual(["ignored"]));
  });

  it("switches the view through the account and takes the new session", async () => {
    const t = setup();
    await t.actions.setShowHours(true);
    expect(t.calls).toEqual(["auth_set_show_hours true"]);
    expect(t.sessions).toEqual([{ ...SESSION, showHours: true }]);
  });

  it.each([
    ["answered", {}],
    ["refused", { refuse: { auth_logout: "gone" } }],
  ])("ends the page's session when log-out is %s", async (_name, o: Setup) => {
    const t = setup(o);
    await t.actions.logout();
    expect(t.calls).toEqual(["close details", "auth_logout"]);
    expect(t.sessions).toEqual([null]);
  });

  it.each([
    ["settles", () => Promise.resolve()],
    ["fails", () => Promise.reject(new Error("no"))],
  ])("log-out waits for what must happen while signed in, which %s", async (_n, outcome) => {
    const calls: string[] = [];
    let finish: () => void = () => {};
    const t = setup({
      beforeLogout: () => {
        calls.push("release");
        return new Promise<void>((r) => (finish = r)).then(outcome);
      },
    });
    const done = t.actions.logout();
    await Promise.resolve();
    expect(t.calls).toEqual(["close details"]);
    finish();
    await done;
    expect([...calls, ...t.calls]).toEqual(["release", "close details", "auth_logout"]);
    expect(t.sessions).toEqual([null]);
  });
});

describe("reading the session again after a save", () => {
  it.each([
    ["refused", () => Promise.reject("Not signed in"), "Not signed in"],
    ["with no text", () => Promise.reject({}), "Could not read the account"],
  ])("shows the failure when it is %s, and keeps the saved name", async (_case, authSession, message) => {
    const errors: string[] = [];
    const shown: string[] = [];
    // Only the two commands a rename sends.
    const api = { updateAssignee: () => Promise.resolve(snapshotOf([], { updatedAt: "update_assignee" })), authSession } as unknown as AccountApi;
    const actions = accountActions({
      api,
      queue: new WriteQueue(),
      commit: (run) => run(),
      adopt: (s) => shown.push(s.updatedAt),
      viewer: () => ({ id: "p1", name: "Ana", timeZone: "", generalAdmin: false }),
      appZone: () => "Europe/Madrid",
      setAppZone: () => {},
      setPlanningEdge: () => {},
      setHolidays: () => {},
      onSessionChange: () => errors.push("session changed"),
      closeDetails: () => {},
      reportError: (m) => errors.push(m),
    });
    expect(await actions.rename("Ann")).toBeNull();
    await vi.waitFor(() => expect(errors).toEqual([message]));
    expect(shown).toEqual(["update_assignee"]);
  });
});

describe("a refused team setting", () => {
  function withSettings(refused: boolean) {
    const errors: string[] = [];
    let edge = 600;
    let holidays: TeamHolidays = { mode: "none", ranges: [], workers: [] };
    const reject = () => Promise.reject("Only a general admin can change this");
    const api = {
      setPlanningEdge: () => (refused ? reject() : Promise.resolve()),
      setTeamHolidays: () => (refused ? reject() : Promise.resolve(snapshotOf([]))),
    } as unknown as AccountApi;
    const actions = accountActions({
      api,
      queue: new WriteQueue(),
      commit: (run) => run(),
      adopt: () => {},
      viewer: () => ({ id: "p1", name: "Ana", timeZone: "", generalAdmin: true }),
      appZone: () => "Europe/Madrid",
      setAppZone: () => {},
      setPlanningEdge: (m) => (edge = m),
      setHolidays: (h) => (holidays = h),
      planningEdge: () => edge,
      holidays: () => holidays,
      onSessionChange: () => {},
      closeDetails: () => {},
      reportError: (m) => errors.push(m),
    });
    return { actions, errors, edge: () => edge, holidays: () => holidays };
  }

  it.each([
    [true, 600, 0],
    [false, 900, 1],
  ])("refused %s: the planning edge shown afterwards is %i", async (refused, shownAfter, ranges) => {
    const t = withSettings(refused);
    t.actions.changePlanningEdge(900);
    await t.actions.changeHolidays({ mode: "everyone", ranges: [[12, 24, 12, 24]], workers: [] });
    await vi.waitFor(() => expect(t.errors).toEqual(refused ? ["Only a general admin can change this"] : []));
    expect(t.edge()).toBe(shownAfter);
    expect(t.holidays().ranges).toHaveLength(ranges);
  });

  it("puts back what the service last took when two changes in a row are refused", async () => {
    const t = withSettings(true);
    t.actions.changePlanningEdge(900);
    t.actions.changePlanningEdge(960);
    await t.actions.changeHolidays({ mode: "everyone", ranges: [[1, 6, 1, 6]], workers: [] });
    await t.actions.changeHolidays({ mode: "everyone", ranges: [[12, 24, 12, 24]], workers: [] });
    await vi.waitFor(() => expect(t.errors).toHaveLength(2));
    expect(t.edge()).toBe(600);
    expect(t.holidays().ranges).toEqual([]);
  });
});
