import { describe, expect, it } from "vitest";
import type { Slot, TimelineSnapshot } from "../../transport/records";
import { slot } from "../layout/testSlots";
import { rowReplan } from "./editActions";
import { EditRunner } from "./editRunner";
import type { EditApi, EditPorts } from "./ports";
import { basedVersions, touchedRows, VersionChain } from "./rowVersions";
import { patchSlot, replaceRows } from "./snapshotEdits";
import { snapshotOf } from "./testPorts";

const STALE = "Someone else changed this timeline meanwhile; it has been reloaded";

// A back end that versions each row by its content and refuses a whole-row
// write based on another version, as the service does.
function versionedBackEnd(initial: Slot[]) {
  let server = snapshotOf(initial, { rows: [{ id: "row-p1", assigneeId: "p1", sortOrder: 0 }, { id: "row-p2", assigneeId: "p2", sortOrder: 0 }] });
  const versionOf = (s: TimelineSnapshot, row: string) =>
    JSON.stringify(s.slots.filter((x) => x.rowId === row).sort((a, b) => a.id.localeCompare(b.id)));
  const stamped = (s: TimelineSnapshot): TimelineSnapshot => ({ ...s, rows: s.rows.map((r) => ({ ...r, version: versionOf(s, r.id) })) });
  server = stamped(server);
  let shown = server;
  const sent: (string[][] | undefined)[] = [];
  const errors: string[] = [];
  let hold: Promise<void> | null = null;
  const api: Partial<EditApi> = {
    restoreRows: async (rowIds, slots, _holes, pairs) => {
      sent.push(pairs);
      if (hold) await hold;
      if (pairs) {
        const given = new Map(pairs);
        const touched = new Set([...rowIds, ...slots.map((s) => s.rowId)]);
        for (const s of server.slots) if (slots.some((x) => x.id === s.id)) touched.add(s.rowId);
        for (const row of touched) if (given.get(row) !== versionOf(server, row)) throw STALE;
      }
      server = stamped(replaceRows(server, rowIds, slots));
      return server;
    },
    updateSlot: async (id, patch) => {
      server = stamped(patchSlot(server, id, patch as Partial<Slot>));
      return server;
    },
  };
  const ports: EditPorts = {
    current: () => shown,
    preview: (change) => {
      shown = change(shown);
    },
    commit: async (run) => {
      try {
        shown = await run();
        return shown;
      } catch (reason) {
        errors.push(String(reason));
        shown = server;
        throw reason;
      }
    },
    fail: (m) => errors.push(m),
    api: api as EditApi,
    now: () => 0,
    closeDetails: () => {},
  };
  return {
    ports,
    sent,
    errors,
    server: () => server,
    shown: () => shown,
    /** Someone else's write, which this page does not see. */
    elsewhere: (change: (s: TimelineSnapshot) => TimelineSnapshot) => {
      server = stamped(change(server));
    },
    holdAnswers: (until: Promise<void> | null) => {
      hold = until;
    },
  };
}

const drag = (snap: TimelineSnapshot, id: string, start: string) => {
  const row = snap.slots.filter((s) => s.rowId === "row-p1");
  const moved = row.map((s) => (s.id === id ? { ...slot(id, start, 1), title: s.title } : s));
  return rowReplan({ name: "drag", rowIds: ["row-p1"], before: row, after: moved });
};

describe("row versions", () => {
  it("a restore touches the listed rows, the rows of the sent slots and the rows they lie on now", () => {
    const view = snapshotOf([slot("a", "04T09:00", 1), slot("b", "04T09:00", 1, { assigneeId: "p2", rowId: "row-p2" })]);
    expect(touchedRows(view, ["row-x"], [slot("b", "04T10:00", 1)]).sort()).toEqual(["row-p1", "row-p2", "row-x"]);
    expect(basedVersions(view, new VersionChain(), ["row-p1"], [])).toBeUndefined();
  });

  it("a stale page's drag is refused, and nothing of the colleague's work is lost", async () => {
    const be = versionedBackEnd([slot("a", "04T09:00", 1), slot("b", "04T11:00", 1)]);
    const r = new EditRunner(be.ports);
    be.elsewhere((s) => ({ ...s, slots: [...s.slots, slot("style", "04T13:00", 1, { title: "Style guide" })] }));
    const result = await r.run(drag(be.shown(), "b", "04T14:00"));
    expect(result).toBeNull();
    expect(be.errors).toEqual([STALE]);
    expect(be.server().slots.map((s) => s.title)).toContain("Style guide");
    expect(be.shown().slots.map((s) => s.title)).toContain("Style guide");
    // Based on the reloaded copy, the same drag goes through.
    expect(await r.run(drag(be.shown(), "b", "04T15:00"))).not.toBeNull();
    expect(be.server().slots.map((s) => s.id).sort()).toEqual(["a", "b", "style"]);
  });

  it("two drags queued before the first is answered are both based on this page's own change", async () => {
    const be = versionedBackEnd([slot("a", "04T09:00", 1), slot("b", "04T11:00", 1)]);
    const r = new EditRunner(be.ports);
    let release = () => {};
    be.holdAnswers(new Promise<void>((done) => (release = done)));
    const first = r.run(drag(be.shown(), "a", "04T10:00"));
    const second = r.run(drag(be.shown(), "b", "04T12:00"));
    be.holdAnswers(null);
    release();
    expect(await first).not.toBeNull();
    expect(await second).not.toBeNull();
    expect(be.errors).toEqual([]);
  });

  it("a queued drag made before someone else's write that a reload then shows is still refused", async () => {
    const be = versionedBackEnd([slot("a", "04T09:00", 1), slot("b", "04T11:00", 1)]);
    const r = new EditRunner(be.ports);
    let release = () => {};
    be.holdAnswers(new Promise<void>((done) => (release = done)));
    const first = r.run(drag(be.shown(), "a", "04T10:00"));
    const stale = drag(be.shown(), "b", "04T12:00");
    // Someone else adds a task; a reload shows it before the queued drag is sent.
    be.elsewhere((s) => ({ ...s, slots: [...s.slots, slot("style", "04T13:00", 1)] }));
    const second = r.run(stale);
    be.holdAnswers(null);
    release();
    await first;
    be.ports.preview(() => be.server());
    expect(await second).toBeNull();
    expect(be.server().slots.map((s) => s.id)).toContain("style");
  });

  it("an undo continues from the answer of its own earlier command", async () => {
    const be = versionedBackEnd([slot("a", "04T09:00", 2, { title: "Old" })]);
    const r = new EditRunner(be.ports);
    const row = be.shown().slots.map((s) => ({ ...s }));
    r.history.push({ kind: "patched", slotId: "a", before: { title: "Old", durationMs: 2 * 3_600_000 }, row });
    await r.run({ name: "edit", queued: true, perform: async (p) => (await p.commit(() => p.api.updateSlot("a", { title: "New" })), []) });
    await r.undo();
    expect(be.errors).toEqual([]);
    expect(be.server().slots[0]!.title).toBe("Old");
  });
  it("an undo after a reload that shows someone else's task is refused, and the task stays", async () => {
    const be = versionedBackEnd([slot("a", "04T09:00", 1), slot("b", "04T11:00", 1)]);
    const r = new EditRunner(be.ports);
    expect(await r.run(drag(be.shown(), "b", "04T14:00"))).not.toBeNull();
    be.elsewhere((s) => ({ ...s, slots: [...s.slots, slot("style", "04T13:00", 1, { title: "Style guide" })] }));
    // The page regains focus and shows the stored timeline.
    be.ports.preview(() => be.server());
    await r.undo();
    expect(be.errors).toEqual([STALE]);
    expect(be.server().slots.map((s) => s.id).sort()).toEqual(["a", "b", "style"]);
    expect(be.server().slots.find((s) => s.id === "b")!.startAt).toBe(slot("b", "04T14:00", 1).startAt);
  });

  it("an undo after this page's own later edit of the row still goes through", async () => {
    const be = versionedBackEnd([slot("a", "04T09:00", 1, { title: "Old" }), slot("b", "04T11:00", 1)]);
    const r = new EditRunner(be.ports);
    expect(await r.run(drag(be.shown(), "b", "04T14:00"))).not.toBeNull();
    await r.run({ name: "rename", queued: true, perform: async (p) => (await p.commit(() => p.api.updateSlot("a", { title: "New" })), []) });
    await r.undo();
    expect(be.errors).toEqual([]);
    expect(be.server().slots.find((s) => s.id === "b")!.startAt).toBe(slot("b", "04T11:00", 1).startAt);
  });
});
