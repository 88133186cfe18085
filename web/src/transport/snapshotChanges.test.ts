import { describe, expect, it, vi } from "vitest";
import { createInvoke, SNAPSHOT_SINCE_HEADER } from "./invoke";
import type { Assignee, PersonRow, Slot, TimelineSnapshot } from "./records";
import { ChangesDoNotFit, rebuildSnapshot, SnapshotHolder, type SnapshotChanges } from "./snapshotChanges";

const person = (id: string, name = id): Assignee => ({
  id,
  name,
  role: "",
  avatarColor: "#000",
  avatarUrl: "",
  sortOrder: 0,
  asanaGid: "",
  teamId: "",
  admin: false,
  leadId: "",
  generalAdmin: false,
  timeZone: "",
  dayAnchors: [],
});
const row = (id: string, version = "v1"): PersonRow => ({ id, assigneeId: id.slice(4), sortOrder: 0, version });
const slot = (id: string, rowId: string, title = id) => ({ id, rowId, title }) as unknown as Slot;

const held: TimelineSnapshot = {
  anchorStart: "a",
  assignees: [person("p1"), person("p2")],
  teams: [],
  rows: [row("row-p1"), row("row-p2")],
  slots: [slot("s1", "row-p1"), slot("s2", "row-p1"), slot("s3", "row-p2")],
  comments: [],
  updatedAt: "u1",
  holes: [],
};
const none = { since: "V1", anchorStart: "a", updatedAt: "u2" };

describe("rebuildSnapshot", () => {
  it("keeps every held list and object that did not change", () => {
    const out = rebuildSnapshot(held, none);
    expect(Object.keys(out)).toEqual(["anchorStart", "assignees", "teams", "rows", "slots", "comments", "updatedAt", "holes"]);
    expect(out.updatedAt).toBe("u2");
    for (const key of ["assignees", "teams", "rows", "slots", "comments", "holes"] as const) expect(out[key]).toBe(held[key]);
  });

  it.each<[string, SnapshotChanges, (out: TimelineSnapshot) => void]>([
    [
      "a changed row's slots replace the held ones; the other rows' slots are the held objects",
      { ...none, slots: [slot("s1", "row-p1", "renamed")], slotRows: { set: [["row-p1", 1]] } },
      (out) => {
        expect(out.slots.map((s) => s.title)).toEqual(["renamed", "s3"]);
        expect(out.slots[1]).toBe(held.slots[2]);
      },
    ],
    [
      "a changed row keeps the held slots that stand, by their places in the held row",
      { ...none, slots: [slot("s0", "row-p1"), [0, 1], slot("s2", "row-p1", "changed")], slotRows: { set: [["row-p1", 3]] } },
      (out) => {
        expect(out.slots.map((s) => s.title)).toEqual(["s0", "s1", "changed", "s3"]);
        expect(out.slots[1]).toBe(held.slots[0]);
      },
    ],
    [
      "a new row order takes rows from the changes and the held ones",
      { ...none, slots: [slot("s9", "row-p3")], slotRows: { rows: ["row-p2", "row-p3"], set: [["row-p3", 1]] } },
      (out) => expect(out.slots.map((s) => s.id)).toEqual(["s3", "s9"]),
    ],
    [
      "a changed item replaces the held one in place",
      { ...none, rows: { set: [row("row-p2", "v2")] } },
      (out) => {
        expect(out.rows.map((r) => r.version)).toEqual(["v1", "v2"]);
        expect(out.rows[0]).toBe(held.rows[0]);
      },
    ],
    [
      "new ids give the list's order and membership",
      { ...none, assignees: { ids: ["p2", "p3"], set: [person("p3")] } },
      (out) => {
        expect(out.assignees.map((a) => a.id)).toEqual(["p2", "p3"]);
        expect(out.assignees[0]).toBe(held.assignees[1]);
      },
    ],
    ["holes come whole", { ...none, holes: ["s2"] }, (out) => expect(out.holes).toEqual(["s2"])],
  ])("%s", (_, changes, check) => check(rebuildSnapshot(held, changes)));

  it.each<[string, SnapshotChanges]>([
    ["an id it does not hold", { ...none, assignees: { ids: ["p9"], set: [] } }],
    ["a row it does not hold", { ...none, slots: [], slotRows: { rows: ["row-p9"], set: [] } }],
    ["held slots past the row's end", { ...none, slots: [[1, 3]], slotRows: { set: [["row-p1", 1]] } }],
    ["items no row counts", { ...none, slots: [slot("s9", "row-p1")], slotRows: { set: [] } }],
  ])("refuses changes that do not fit: %s", (_, changes) => {
    expect(() => rebuildSnapshot(held, changes)).toThrow(ChangesDoNotFit);
  });
});

describe("the transport with a held snapshot", () => {
  const reply = (body: unknown) => new Response(JSON.stringify(body), { status: 200 });

  it("names the held version, rebuilds changes and keeps what the service named", async () => {
    const fetch = vi
      .fn()
      .mockResolvedValueOnce(reply({ ok: held, version: "V1" }))
      .mockResolvedValueOnce(reply({ ok: { ...none, holes: ["s1"] }, version: "V2", since: "V1" }))
      .mockResolvedValueOnce(reply({ ok: 3 }));
    const snapshots = new SnapshotHolder();
    const invoke = createInvoke({ fetch, tokens: { read: () => "T", write: () => {} }, reload: () => {}, serviceOrigin: "", shell: null, snapshots });

    expect(await invoke("get_timeline")).toEqual(held);
    expect(fetch.mock.calls[0]![1].headers[SNAPSHOT_SINCE_HEADER]).toBe("-");
    const rebuilt = await invoke<TimelineSnapshot>("update_slot", {});
    expect(fetch.mock.calls[1]![1].headers[SNAPSHOT_SINCE_HEADER]).toBe("V1");
    expect(rebuilt.holes).toEqual(["s1"]);
    expect(rebuilt.slots).toBe(snapshots.held!.snapshot.slots);
    expect(snapshots.held!.version).toBe("V2");
    // An answer that names no version leaves the held one.
    expect(await invoke("get_updated_at")).toBe(3);
    expect(snapshots.held!.version).toBe("V2");
  });

  it("reads the timeline whole when changes do not fit what it holds", async () => {
    const fetch = vi
      .fn()
      .mockResolvedValueOnce(reply({ ok: none, version: "V2", since: "V0" }))
      .mockResolvedValueOnce(reply({ ok: held, version: "V3" }));
    const snapshots = new SnapshotHolder();
    const invoke = createInvoke({ fetch, tokens: { read: () => "T", write: () => {} }, reload: () => {}, serviceOrigin: "", shell: null, snapshots });
    expect(await invoke("move_slot", {})).toEqual(held);
    expect(fetch.mock.calls[1]![0]).toBe("/api/invoke/get_timeline");
    expect(fetch.mock.calls[1]![1].headers[SNAPSHOT_SINCE_HEADER]).toBe("-");
    expect(snapshots.held!.version).toBe("V3");
  });
});
