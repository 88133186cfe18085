import { describe, expect, it, vi } from "vitest";
import type { Assignee, SessionUser, TimelineSnapshot } from "../../transport/records";
import { NO_HOLIDAYS } from "../axis/holidays";
import { TimelineController, type ControllerApi } from "./timelineController";

const person = (id: string, generalAdmin: boolean, timeZone: string): Assignee => ({
  id,
  name: id,
  role: "",
  avatarColor: "",
  avatarUrl: "",
  sortOrder: 0,
  asanaGid: "",
  teamId: "d1",
  admin: false,
  leadId: "",
  generalAdmin,
  timeZone,
  dayAnchors: [],
});

const snapshot = (updatedAt: string, assignees: Assignee[] = []): TimelineSnapshot => ({
  anchorStart: "",
  assignees,
  teams: [{ id: "d1", name: "D", sortOrder: 0, adminId: "" }],
  rows: [],
  slots: [],
  comments: [],
  updatedAt,
  holes: [],
});

const session = (assigneeId: string): SessionUser => ({ login: assigneeId, displayName: assigneeId, assigneeId, avatarUrl: "", showHours: false });

/** A fake back end: the team's zone is Madrid; the viewer "boss" is a general admin living in Tokyo. */
function fakeApi(people: Assignee[] = [person("boss", true, "Asia/Tokyo")]) {
  let n = 0;
  const api = {
    getTimeline: vi.fn(async () => snapshot(`v${++n}`, people)),
    setTimeZone: vi.fn(async () => snapshot(`v${++n}`, people)),
    getTeamHolidays: vi.fn(async () => NO_HOLIDAYS),
    getPlanningEdge: vi.fn(async () => 840),
    getTimeZone: vi.fn(async () => "Europe/Madrid"),
    getWorkWeekends: vi.fn(async () => false),
  };
  return api as typeof api & ControllerApi;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 20));

describe("TimelineController", () => {
  it("reads as one state that stays the same object until the store or the screen changes, and a change of nothing tells no one", () => {
    const c = new TimelineController(undefined, null, { api: fakeApi(), dialogOpen: () => false });
    const heard = vi.fn();
    c.subscribe(heard);
    const first = c.getState();
    expect(c.getState()).toBe(first);
    c.clearSelection();
    c.setSearchText("");
    expect(heard).not.toHaveBeenCalled();
    expect(c.getState()).toBe(first);
    c.select("s1");
    expect(heard).toHaveBeenCalledTimes(1);
    const second = c.getState();
    expect(second).not.toBe(first);
    expect(second.screen.selectedId).toBe("s1");
    c.store.setSettings({ planningEdgeMinutes: 600 });
    expect(c.getState()).not.toBe(second);
    expect(c.getState().screen).toBe(second.screen);
  });

  it("loads the timeline and the settings once, however often the screen attaches", async () => {
    const api = fakeApi([]);
    const c = new TimelineController(undefined, null, { api, dialogOpen: () => false });
    c.attach()();
    const detach = c.attach();
    await settle();
    expect(api.getTimeline).toHaveBeenCalledTimes(1);
    expect(api.getTimeZone).toHaveBeenCalledTimes(1);
    expect(c.getState().screen.zoneLoaded).toBe(true);
    expect(c.getState().timeline.data?.updatedAt).toBe("v1");
    detach();
  });

  it("moves the team's zone to a general admin's own once the settings are read, and tries each zone once", async () => {
    const api = fakeApi();
    const c = new TimelineController(session("boss"), null, { api, dialogOpen: () => false });
    const detach = c.attach();
    await settle();
    expect(api.setTimeZone).toHaveBeenCalledTimes(1);
    expect(api.setTimeZone).toHaveBeenCalledWith("Asia/Tokyo");
    expect(c.store.getState().settings.zone).toBe("Asia/Tokyo");
    // The team's zone set back elsewhere: later snapshots do not send it again.
    c.store.setSettings({ zone: "Europe/Madrid" });
    c.store.setData(snapshot("later", [person("boss", true, "Asia/Tokyo")]));
    await settle();
    expect(api.setTimeZone).toHaveBeenCalledTimes(1);
    detach();
  });

  it("leaves the team's zone alone for a viewer who may not change it", async () => {
    const api = fakeApi([person("lead", false, "Asia/Tokyo")]);
    const c = new TimelineController(session("lead"), null, { api, dialogOpen: () => false });
    const detach = c.attach();
    await settle();
    expect(api.setTimeZone).not.toHaveBeenCalled();
    expect(c.store.getState().settings.zone).toBe("Europe/Madrid");
    detach();
  });

  it("an edit that removes a slot closes its details, and only its own", () => {
    const c = new TimelineController(undefined, null, { api: fakeApi(), dialogOpen: () => false });
    c.select("a");
    c.closeDetailsOf("b");
    expect(c.getState().screen.selectedId).toBe("a");
    c.closeDetailsOf("a");
    expect(c.getState().screen.selectedId).toBeNull();
  });

  it("a gesture's question is shown until answered and resolves with the answer", async () => {
    const c = new TimelineController(undefined, null, { api: fakeApi(), dialogOpen: () => false });
    const answers: Promise<boolean>[] = [c.ask("Move it?")];
    expect(c.getState().screen.question?.message).toBe("Move it?");
    c.answer(false);
    expect(c.getState().screen.question).toBeNull();
    answers.push(c.ask("Really?"));
    c.answer(true);
    expect(await Promise.all(answers)).toEqual([false, true]);
  });

  it("keeps the column's closed branches per viewer: the same viewer's next screen reads them back, another's starts open", () => {
    const kept = new Map<string, string>();
    vi.stubGlobal("localStorage", {
      getItem: (k: string) => kept.get(k) ?? null,
      setItem: (k: string, v: string) => void kept.set(k, v),
      removeItem: (k: string) => void kept.delete(k),
    });
    try {
      const api = fakeApi();
      const first = new TimelineController(session("boss"), null, { api, dialogOpen: () => false });
      first.toggleDepartment("d1");
      first.toggleBranch("lead");
      first.toggleBranch("lead");
      const again = new TimelineController(session("boss"), null, { api, dialogOpen: () => false });
      expect([...again.getState().screen.collapsed]).toEqual(["team:d1"]);
      const other = new TimelineController(session("lead"), null, { api, dialogOpen: () => false });
      expect([...other.getState().screen.collapsed]).toEqual([]);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
