import { describe, expect, it, vi } from "vitest";
import { createCommandApi } from "../../transport/commandApi";
import { createInvoke, NO_CONNECTION } from "../../transport/invoke";
import type { TimelineSnapshot } from "../../transport/records";
import { TimelineStore } from "../store/timelineStore";
import { loadTimelineSettings } from "./teamSettingsLoad";

const EMPTY: TimelineSnapshot = { anchorStart: "", assignees: [], teams: [], rows: [], slots: [], comments: [], updatedAt: "", holes: [] };

const FITTING: Record<string, unknown> = {
  get_team_holidays: { mode: "everyone", ranges: [[12, 24, 12, 26]], workers: [] },
  get_planning_edge: 600,
  get_work_weekends: true,
  get_time_zone: "Asia/Tokyo",
};

type Fault = "refused" | "misfit" | "unreachable";

/** The service's answers, one command answered with the fault. */
function service(faulty: string | null, fault: Fault) {
  return vi.fn(async (url: string) => {
    const name = url.slice(url.lastIndexOf("/") + 1);
    if (name === faulty) {
      if (fault === "unreachable") throw new TypeError("Failed to fetch");
      if (fault === "refused") return new Response(JSON.stringify({ error: "Database is locked" }), { status: 200 });
      return new Response(JSON.stringify({ ok: [FITTING[name]] }), { status: 200 });
    }
    return new Response(JSON.stringify({ ok: name === "get_timeline" ? EMPTY : FITTING[name] }), { status: 200 });
  });
}

async function load(faulty: string | null, fault: Fault = "refused") {
  const fetch = service(faulty, fault);
  const api = createCommandApi(createInvoke({ fetch, tokens: { read: () => "T", write: () => {} }, reload: () => {}, serviceOrigin: "", shell: null }));
  const store = new TimelineStore(() => api.getTimeline());
  const defaults = store.getState().settings;
  const started = store.start();
  await loadTimelineSettings(store, api);
  await started;
  await vi.waitFor(() => expect(fetch.mock.calls.length).toBeGreaterThanOrEqual(5));
  await new Promise((resolve) => setTimeout(resolve, 0));
  return { store, defaults, fetch };
}

describe("loadTimelineSettings", () => {
  it("takes every setting the service answers, and shows no error", async () => {
    const { store } = await load(null);
    const s = store.getState();
    expect(s.settings).toMatchObject({ planningEdgeMinutes: 600, workWeekends: true, zone: "Asia/Tokyo" });
    expect(s.settings.holidays).toEqual(FITTING.get_team_holidays);
    expect(s.actionError).toBeNull();
  });

  const settingOf = {
    get_team_holidays: "holidays",
    get_planning_edge: "planningEdgeMinutes",
    get_work_weekends: "workWeekends",
    get_time_zone: "zone",
  } as const;
  // What each reply is when it comes as a list instead.
  const promised: Record<string, string> = {
    get_team_holidays: "an object",
    get_planning_edge: "a number",
    get_work_weekends: "true or false",
    get_time_zone: "a text",
  };
  const faults: [Fault, (name: string) => string][] = [
    ["refused", () => "Database is locked"],
    ["misfit", (name) => `${name}: the reply is not ${promised[name]}`],
    ["unreachable", () => NO_CONNECTION],
  ];
  const cases = Object.keys(settingOf).flatMap((name) => faults.map(([fault, message]) => [name, fault, message(name)] as const));

  it.each(cases)("%s %s: the error bar says why, that setting keeps its default, the others are taken", async (name, fault, message) => {
    const { store, defaults } = await load(name, fault);
    const s = store.getState();
    expect(s.actionError).toBe(message);
    const key = settingOf[name as keyof typeof settingOf];
    expect(s.settings[key]).toEqual(defaults[key]);
    for (const [other, otherKey] of Object.entries(settingOf)) {
      if (other !== name) expect(s.settings[otherKey]).not.toEqual(defaults[otherKey]);
    }
  });

  const down = () => Promise.reject(NO_CONNECTION);
  const allDown = { getTeamHolidays: down, getPlanningEdge: down, getWorkWeekends: down, getTimeZone: down };

  it("shows one failure when several settings fail together, once the timeline has loaded", async () => {
    const store = new TimelineStore(async () => EMPTY);
    const reportError = vi.spyOn(store, "reportError");
    await loadTimelineSettings(store, allDown);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(reportError).not.toHaveBeenCalled();
    await store.start();
    await vi.waitFor(() => expect(reportError.mock.calls).toEqual([[NO_CONNECTION]]));
    expect(store.getState().actionError).toBe(NO_CONNECTION);
  });

  it("shows nothing more when the timeline itself could not be read", async () => {
    const store = new TimelineStore(() => Promise.reject(NO_CONNECTION));
    const started = store.start();
    await loadTimelineSettings(store, allDown);
    await started;
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(store.getState().error).not.toBeNull();
    expect(store.getState().actionError).toBeNull();
  });
});
