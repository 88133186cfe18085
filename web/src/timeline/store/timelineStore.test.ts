import { describe, expect, it, vi } from "vitest";
import type { TimelineSnapshot } from "../../transport/records";
import { isDayOff, personToAppMs } from "../layout/calendar";
import { TimelineStore } from "./timelineStore";

const snap = (updatedAt: string): TimelineSnapshot => ({
  anchorStart: "",
  assignees: [],
  teams: [],
  rows: [],
  slots: [],
  comments: [],
  updatedAt,
  holes: [],
});

describe("TimelineStore", () => {
  it("first load: a plain-text rejection shows Load failed, an error its message", async () => {
    const a = new TimelineStore(() => Promise.reject("Not signed in"));
    await a.start();
    expect(a.getState()).toMatchObject({ loading: false, data: null, error: "Load failed" });
    const b = new TimelineStore(() => Promise.reject(new Error("boom")));
    await b.start();
    expect(b.getState().error).toBe("boom");
  });

  it("first load: each step of the preparation in a task of its own, then the snapshot adopted in another", async () => {
    const log: string[] = [];
    let tasks = 0;
    const loaded = snap("first");
    const store = new TimelineStore(
      async () => {
        // A task queued at each turn of the load counts the tasks that ran.
        const tick = () => setTimeout(() => (tasks++, tasks < 5 && tick()), 0);
        tick();
        return loaded;
      },
      [(s) => log.push(`group ${s.updatedAt} after ${tasks}`), (s) => log.push(`count ${s.updatedAt} after ${tasks}`)],
    );
    store.subscribe(() => {
      if (store.getState().data) log.push(`adopted after ${tasks}`);
    });
    await store.start();
    expect(log.slice(0, 3)).toEqual(["group first after 1", "count first after 2", "adopted after 3"]);
    expect(store.getState()).toMatchObject({ data: loaded, loading: false });
  });

  it("a refused command keeps its text and shows a fresh timeline", async () => {
    const store = new TimelineStore(async () => snap("fresh"));
    store.setData(snap("preview"));
    await expect(store.commitTimeline(() => Promise.reject("This slot is locked"))).rejects.toThrow("This slot is locked");
    expect(store.getState().actionError).toBe("This slot is locked");
    expect(store.getState().data?.updatedAt).toBe("fresh");
  });

  it.each([["   "], [undefined]])("a blank rejection (%o) reads Request failed", async (reason) => {
    const store = new TimelineStore(async () => snap("fresh"));
    await expect(store.commitTimeline(() => Promise.reject(reason))).rejects.toThrow("Request failed");
    expect(store.getState().actionError).toBe("Request failed");
  });

  it("when the reload fails too, the optimistic preview stays", async () => {
    const store = new TimelineStore(() => Promise.reject("offline"));
    store.setData(snap("preview"));
    await expect(store.commitTimeline(() => Promise.reject("nope"))).rejects.toThrow("nope");
    expect(store.getState()).toMatchObject({ actionError: "nope", data: { updatedAt: "preview" } });
  });

  it("adopts a command's snapshot, clears the error and tells subscribers", async () => {
    const store = new TimelineStore(async () => snap("x"));
    const listener = vi.fn();
    store.subscribe(listener);
    await store.commitTimeline(async () => snap("answer"));
    expect(store.getState()).toMatchObject({ data: { updatedAt: "answer" }, actionError: null, error: null });
    expect(listener).toHaveBeenCalled();
  });

  it("setData with a function that returns nothing empties the data", () => {
    const store = new TimelineStore(async () => snap("x"));
    store.setData(snap("a"));
    store.setData(() => undefined);
    expect(store.getState().data).toBeNull();
  });

  it("derives the calendar from the snapshot and the settings and lays slots with it", () => {
    const store = new TimelineStore(async () => snap("x"));
    const saturday = Date.UTC(2024, 2, 2);
    const person = { id: "p1", name: "P", role: "", avatarColor: "", avatarUrl: "", sortOrder: 0, asanaGid: "", teamId: "",
      admin: false, leadId: "", generalAdmin: false, timeZone: "America/New_York", dayAnchors: [] as [number, number][] };
    store.setData({ ...snap("a"), assignees: [person], holes: ["piece-1"] });
    expect(store.getState().calendar.zoneByPerson.get("p1")).toBe("America/New_York");
    expect(store.getState().calendar.openHoles).toEqual(["piece-1"]);
    expect(isDayOff(store.getState().calendar, saturday)).toBe(true);
    store.setSettings({ workWeekends: true, zone: "UTC" });
    expect(store.getState().calendar).toMatchObject({ workWeekends: true, zone: "UTC" });
    expect(isDayOff(store.getState().calendar, saturday)).toBe(false);
    // New York's noon is 16:00 or 17:00 in UTC; the app zone and the person's zone both come from the store.
    expect([16, 17]).toContain(new Date(personToAppMs(store.getState().calendar, "p1", Date.UTC(2024, 5, 1, 12))).getUTCHours());
    store.setSettings({ workWeekends: false });
  });

  it("keeps its calendar object while a new snapshot changes none of it, so rows drawn with it are not drawn again", () => {
    const store = new TimelineStore(async () => snap("x"));
    const person = { id: "p1", name: "P", role: "", avatarColor: "", avatarUrl: "", sortOrder: 0, asanaGid: "", teamId: "",
      admin: false, leadId: "", generalAdmin: false, timeZone: "Asia/Tokyo", dayAnchors: [[0, 6 * 3_600_000]] as [number, number][] };
    store.setData({ ...snap("a"), assignees: [person], holes: ["piece-1"] });
    const first = store.getState().calendar;
    store.setData({ ...snap("b"), assignees: [{ ...person }], holes: ["piece-1"] });
    expect(store.getState().calendar).toBe(first);
    const changes: [string, object][] = [
      ["a day start", { assignees: [{ ...person, dayAnchors: [[0, 7 * 3_600_000]] }], holes: ["piece-1"] }],
      ["a zone", { assignees: [{ ...person, timeZone: "UTC" }], holes: ["piece-1"] }],
      ["the open holes", { assignees: [person], holes: [] }],
    ];
    for (const [what, change] of changes) {
      store.setData({ ...snap("a"), assignees: [person], holes: ["piece-1"] });
      const before = store.getState().calendar;
      store.setData({ ...snap("c"), ...change });
      expect(store.getState().calendar, what).not.toBe(before);
    }
  });

  it("reads now in its own calendar's zone, and the next store starts in the zone the last one ended with", () => {
    const kept = new Map<string, string>();
    vi.stubGlobal("localStorage", { getItem: (k: string) => kept.get(k) ?? null, setItem: (k: string, v: string) => kept.set(k, v) });
    vi.useFakeTimers();
    try {
      vi.setSystemTime(Date.UTC(2024, 0, 15, 12, 0));
      const tokyo = new TimelineStore(async () => snap("x"));
      tokyo.setSettings({ zone: "Asia/Tokyo" });
      const lisbon = new TimelineStore(async () => snap("x"));
      expect(lisbon.getState().calendar.zone).toBe("Asia/Tokyo");
      lisbon.setSettings({ zone: "Europe/Lisbon" });
      // Two stores, two zones: neither follows the other's setting.
      expect(new Date(tokyo.now()).getUTCHours()).toBe(21);
      expect(new Date(lisbon.now()).getUTCHours()).toBe(12);
      expect(new TimelineStore(async () => snap("x")).getState().settings.zone).toBe("Europe/Lisbon");
    } finally {
      vi.useRealTimers();
      vi.unstubAllGlobals();
    }
  });
});
