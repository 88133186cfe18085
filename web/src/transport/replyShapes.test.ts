import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it, vi } from "vitest";
import { createCommandApi } from "./commandApi";
import { createInvoke, type FetchLike } from "./invoke";
import type { TimelineSnapshot } from "./records";
import { checkReply } from "./replyCheck";
import { importResult, snapshot, snapshotChanges } from "./replyShapes";
import { SnapshotHolder } from "./snapshotChanges";

// The service's own snapshot as it writes it (its serializer's golden file):
// what the page checks must accept exactly that.
const golden = (): TimelineSnapshot =>
  JSON.parse(readFileSync(resolve(process.cwd(), "../tests/data/snapshot_golden.json"), "utf8")) as TimelineSnapshot;

describe("the snapshot's shape", () => {
  it("accepts the service's written snapshot as it is", () => {
    const value = golden();
    expect(value.slots.length).toBeGreaterThan(1);
    expect(checkReply("get_timeline", snapshot, value)).toBe(value);
  });

  it.each<[string, (s: TimelineSnapshot) => void, string]>([
    ["a slot's status", (s) => ((s.slots[1] as { status: unknown }).status = 3), "get_timeline: slots[1].status is not one of pending, return, started, done, blocked, reserved, missed"],
    ["a status the page does not know", (s) => ((s.slots[0] as { status: unknown }).status = "finished"), "get_timeline: slots[0].status is not one of pending, return, started, done, blocked, reserved, missed"],
    ["a slot's start", (s) => delete (s.slots[0] as Partial<TimelineSnapshot["slots"][0]>).startAt, "get_timeline: slots[0].startAt is missing"],
    ["a person's day anchor", (s) => (s.assignees[0]!.dayAnchors[1] = [1] as unknown as [number, number]), "get_timeline: assignees[0].dayAnchors[1] is not a list of 2"],
    ["a row's version", (s) => ((s.rows[0] as { version: unknown }).version = null), "get_timeline: rows[0].version is not a text"],
    ["the holes", (s) => ((s as { holes: unknown }).holes = "s1"), "get_timeline: holes is not a list"],
    ["a team", (s) => ((s.teams as unknown[])[0] = "team-1"), "get_timeline: teams[0] is not an object"],
  ])("names the field that does not fit: %s", (_case, spoil, message) => {
    const value = golden();
    spoil(value);
    expect(() => checkReply("get_timeline", snapshot, value)).toThrow(message);
  });

  it("checks every field of a slot, each named when it is wrong or missing", () => {
    const keys = Object.keys(golden().slots[0]!);
    expect(keys).toHaveLength(20);
    for (const key of keys) {
      const wrong = golden();
      (wrong.slots[0] as unknown as Record<string, unknown>)[key] = {};
      expect(() => checkReply("get_timeline", snapshot, wrong)).toThrow(new RegExp(`^get_timeline: slots\\[0\\]\\.${key} is not `));
      const missing = golden();
      delete (missing.slots[0] as unknown as Record<string, unknown>)[key];
      expect(() => checkReply("get_timeline", snapshot, missing)).toThrow(`get_timeline: slots[0].${key} is missing`);
    }
  });

  it("takes an import whose timeline could not be read back", () => {
    const value = { timeline: null, summary: { people: 1 }, unfit: [] };
    expect(checkReply("asana_import", importResult, value)).toBe(value);
  });

  it.each<[string, unknown, string]>([
    ["a held range", { since: "V1", anchorStart: "a", updatedAt: "u", slots: [[0, "1"]], slotRows: { set: [["r", 1]] } }, "move_slot: slots[0][1] is not a number"],
    ["a changed slot", { since: "V1", anchorStart: "a", updatedAt: "u", slots: [{ id: "s" }], slotRows: { set: [["r", 1]] } }, "move_slot: slots[0].assigneeId is missing"],
    ["a row count", { since: "V1", anchorStart: "a", updatedAt: "u", slotRows: { set: [["r"]] } }, "move_slot: slotRows.set[0] is not a list of 2"],
    ["a list's ids", { since: "V1", anchorStart: "a", updatedAt: "u", teams: { ids: [1], set: [] } }, "move_slot: teams.ids[0] is not a text"],
    ["the version counted from", { anchorStart: "a", updatedAt: "u" }, "move_slot: since is missing"],
  ])("names the field of changes that does not fit: %s", (_case, value, message) => {
    expect(() => checkReply("move_slot", snapshotChanges, value)).toThrow(message);
  });
});

describe("checked replies through the transport", () => {
  const answer = (body: unknown) => new Response(JSON.stringify(body), { status: 200 });
  const transport = (fetch: FetchLike, snapshots?: SnapshotHolder) =>
    createCommandApi(createInvoke({ fetch, tokens: { read: () => "T", write: () => {} }, reload: () => {}, serviceOrigin: "", shell: null, snapshots }));

  it.each<[string, (api: ReturnType<typeof transport>) => Promise<unknown>, unknown, string]>([
    ["the time zone", (api) => api.getTimeZone(), 7, "get_time_zone: the reply is not a text"],
    ["the planning edge", (api) => api.getPlanningEdge(), "840", "get_planning_edge: the reply is not a number"],
    ["the weekend rule", (api) => api.getWorkWeekends(), "yes", "get_work_weekends: the reply is not true or false"],
    ["the holidays", (api) => api.getTeamHolidays(), { mode: "none", ranges: [[1, 2, 3]], workers: [] }, "get_team_holidays: ranges[0] is not a list of 4"],
    ["the session", (api) => api.authSession(), { login: "ana" }, "auth_session: displayName is missing"],
    ["the updates", (api) => api.listUpdates("p1"), [{ id: "u1" }], "list_updates: [0].kind is missing"],
    ["a snapshot", (api) => api.getTimeline(), { ...golden(), updatedAt: 5 }, "get_timeline: updatedAt is not a text"],
  ])("a reply that does not fit rejects with its text: %s", async (_case, run, ok, message) => {
    const api = transport(vi.fn<FetchLike>().mockResolvedValue(answer({ ok })));
    await expect(run(api)).rejects.toBe(message);
  });

  it("checks a snapshot the service names by version, and keeps the held one when changes do not fit", async () => {
    const whole = golden();
    const fetch = vi
      .fn<FetchLike>()
      .mockResolvedValueOnce(answer({ ok: { ...whole, slots: [{ ...whole.slots[0], locked: "no" }] }, version: "V0" }))
      .mockResolvedValueOnce(answer({ ok: whole, version: "V1" }))
      .mockResolvedValueOnce(answer({ ok: { since: "V1", anchorStart: "a", updatedAt: "u", holes: [3] }, version: "V2", since: "V1" }));
    const snapshots = new SnapshotHolder();
    const api = transport(fetch, snapshots);

    await expect(api.getTimeline()).rejects.toBe("get_timeline: slots[0].locked is not true or false");
    expect(snapshots.held).toBeNull();
    expect(await api.getTimeline()).toEqual(whole);
    await expect(api.closeHoles(["s"])).rejects.toBe("close_holes: holes[0] is not a text");
    expect(snapshots.held!.version).toBe("V1");
  });
});
