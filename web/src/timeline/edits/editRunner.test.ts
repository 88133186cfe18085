import { describe, expect, it } from "vitest";
import type { Slot, TimelineSnapshot } from "../../transport/records";
import { at, H, slot } from "../layout/testSlots";
import { deleteWholeTask, duplicateTo, rowReplan, slotEdit } from "./editActions";
import { EditRunner } from "./editRunner";
import type { EditApi, EditPorts } from "./ports";
import { fakeBackEnd, snapshotOf } from "./testPorts";
import { HISTORY_DEPTH, UndoHistory } from "./undoHistory";

describe("UndoHistory", () => {
  it("keeps the last 25 of 30 edits, and a new edit after undos empties redo", () => {
    const h = new UndoHistory();
    for (let i = 0; i < 30; i++) h.push({ kind: "locked", slotId: `s${i}`, locked: false });
    expect(h.getCounts()).toEqual({ undo: HISTORY_DEPTH, redo: 0 });
    const oldest: string[] = [];
    for (let e = h.takeUndo(); e; e = h.takeUndo()) if (e.kind === "locked") oldest.push(e.slotId);
    expect(oldest.at(-1)).toBe("s5");
    h.putRedo({ kind: "train", slots: [] });
    h.refresh();
    expect(h.getCounts()).toEqual({ undo: 0, redo: 1 });
    h.push({ kind: "train", slots: [] });
    expect(h.getCounts()).toEqual({ undo: 1, redo: 0 });
  });
});

describe("EditRunner", () => {
  it("a lock toggled twice and undone twice ends with the first lock", async () => {
    const be = fakeBackEnd(snapshotOf([slot("a", "04T09:00", 1)]));
    const r = new EditRunner(be.ports);
    await r.run(slotEdit("a", { locked: true }));
    await r.run(slotEdit("a", { locked: false }));
    expect(r.history.getCounts()).toEqual({ undo: 2, redo: 0 });
    await r.undo();
    expect(be.server().slots[0]!.locked).toBe(true);
    await r.undo();
    expect(be.server().slots[0]!.locked).toBe(false);
    expect(r.history.getCounts()).toEqual({ undo: 0, redo: 2 });
    await r.redo();
    expect(be.server().slots[0]!.locked).toBe(true);
  });

  it("marking a started slot done shows it cut to the time worked before the answer", async () => {
    const now = at("04T10:20");
    const be = fakeBackEnd(snapshotOf([slot("a", "04T09:00", 4, { status: "started" })]), now);
    const r = new EditRunner(be.ports);
    const pending = r.run(slotEdit("a", { status: "done" }));
    expect(be.shown().slots[0]!.durationMs).toBe(90 * 60_000);
    await pending;
    expect(be.calls[0]).toContain(`"doneAtMs":${now}`);
    const entry = r.history.takeUndo();
    expect(entry).toMatchObject({ kind: "patched", before: { status: "started" } });
    expect(entry && entry.kind === "patched" && entry.row?.length).toBe(1);
  });

  it("an undo pressed before the newest edit's answer takes back that edit, not the one before", async () => {
    const be = fakeBackEnd(snapshotOf([slot("a", "04T09:00", 1, { title: "Old" })]));
    let answer = () => {};
    const held = new Promise<void>((resolve) => (answer = resolve));
    const updateSlot = be.ports.api.updateSlot;
    const ports: EditPorts = {
      ...be.ports,
      api: {
        ...be.ports.api,
        updateSlot: async (id, patch) => {
          if (patch.status) await held;
          return updateSlot(id, patch);
        },
      },
    };
    const r = new EditRunner(ports);
    await r.run(slotEdit("a", { title: "New" }));
    const started = r.run(slotEdit("a", { status: "started" }));
    const undone = r.undo();
    answer();
    await started;
    await undone;
    expect(be.server().slots[0]).toMatchObject({ title: "New", status: "pending" });
    await r.undo();
    expect(be.server().slots[0]).toMatchObject({ title: "Old", status: "pending" });
  });

  it("a field edit is undone with the old value and redone with the new", async () => {
    const be = fakeBackEnd(snapshotOf([slot("a", "04T09:00", 1, { title: "Old" })]));
    const r = new EditRunner(be.ports);
    await r.run(slotEdit("a", { title: "New" }));
    await r.undo();
    expect(be.server().slots[0]!.title).toBe("Old");
    await r.redo();
    expect(be.server().slots[0]!.title).toBe("New");
  });

  it("a failed edit pushes nothing; a failed undo loses its entry but refreshes the counts", async () => {
    const be = fakeBackEnd(snapshotOf([slot("a", "04T09:00", 1)]));
    const r = new EditRunner(be.ports);
    be.failNext(`update_slot a {"locked":true}`, "Slot not found");
    expect(await r.run(slotEdit("a", { locked: true }))).toBeNull();
    expect(r.history.getCounts().undo).toBe(0);
    expect(be.errors).toEqual(["Slot not found"]);

    await r.run(rowReplan({ name: "resize", rowIds: ["row-p1"], before: be.shown().slots, after: [slot("a", "04T09:00", 2)] }));
    be.failNext("restore_rows row-p1", "Can't place it there — it would overlap");
    await r.undo();
    expect(r.history.getCounts()).toEqual({ undo: 0, redo: 0 });
  });

  it("a row re-plan shows the new row at once and is undone to the row before", async () => {
    const be = fakeBackEnd(snapshotOf([slot("a", "04T09:00", 1), slot("b", "04T10:00", 1)]));
    const r = new EditRunner(be.ports);
    const after = [slot("a", "04T09:00", 2), slot("b", "04T11:00", 1)];
    const done = r.run(rowReplan({ name: "resize", rowIds: ["row-p1"], before: be.shown().slots, after }));
    expect(be.shown().slots.map((s) => s.durationMs)).toEqual([2 * H, H]);
    await done;
    await r.undo();
    expect(be.server().slots.map((s) => s.startAt)).toEqual([slot("a", "04T09:00", 1).startAt, slot("b", "04T10:00", 1).startAt]);
  });

  it("undoing a task delete restores its pieces and comments; redo deletes those still there", async () => {
    const a = slot("a", "04T09:00", 1);
    const a2 = slot("a2", "04T11:00", 1, { partOf: "a" });
    const comment = { id: "c1", slotId: "a", authorId: "p1", body: "hi", createdAt: "", authorName: "" };
    const be = fakeBackEnd(snapshotOf([a, a2], { comments: [comment] }));
    const r = new EditRunner(be.ports);
    await r.run(deleteWholeTask(a, be.shown()));
    expect(be.server().slots).toEqual([]);
    await r.undo();
    expect(be.server().slots.map((s) => s.id).sort()).toEqual(["a", "a2"]);
    expect(be.server().comments).toHaveLength(1);
    await r.redo();
    expect(be.calls.filter((c) => c.startsWith("delete_slot"))).toEqual(["delete_slot a", "delete_slot a2"]);
  });

  it("undoing an Alt-drag copy removes it and closes its details; redo brings it back with the same id", async () => {
    const be = fakeBackEnd(snapshotOf([slot("a", "04T09:00", 1)]));
    const r = new EditRunner(be.ports);
    let selected = "";
    const place = { slotId: "a", toAssigneeId: "p1", startAtIso: "", rowId: "row-p1" };
    await r.run(duplicateTo({ place, shown: be.shown().slots, snapshotBefore: be.shown(), onCopy: (id) => (selected = id) }));
    expect(selected).toBe("copy1");
    await r.undo();
    expect(be.closed).toEqual(["copy1"]);
    expect(be.server().slots.map((s) => s.id)).toEqual(["a"]);
    await r.redo();
    expect(be.server().slots.map((s) => s.id)).toEqual(["a", "copy1"]);
  });

  it("queued writes run in order: a second resize is sent after the first answered, even when it failed", async () => {
    const be = fakeBackEnd(snapshotOf([slot("a", "04T09:00", 1)]));
    const r = new EditRunner(be.ports);
    be.failNext("restore_rows row-p1", "Can't place it there — it would overlap");
    const one = r.run(rowReplan({ name: "resize", rowIds: ["row-p1"], before: be.shown().slots, after: [slot("a", "04T09:00", 2)] }));
    const two = r.run(rowReplan({ name: "resize", rowIds: ["row-p1"], before: be.shown().slots, after: [slot("a", "04T09:00", 3)] }));
    expect(await one).toBeNull();
    expect(await two).not.toBeNull();
    expect(be.calls).toEqual(["restore_rows row-p1", "restore_rows row-p1"]);
    expect(be.server().slots[0]!.durationMs).toBe(3 * H);
  });
});

// A back end whose rows carry versions (their content) and which, as reads
// do, lays out anew a pending slot left behind now after every answer.
function relayingBackEnd(initial: Slot[], clock: { now: number }) {
  let server = initial;
  let shown: TimelineSnapshot;
  const errors: string[] = [];
  const snap = (): TimelineSnapshot => {
    const s = snapshotOf(server);
    return { ...s, rows: s.rows.map((r) => ({ ...r, version: JSON.stringify(server.filter((x) => x.rowId === r.id)) })) };
  };
  const relay = () => {
    server = server.map((x) =>
      x.status === "pending" && Date.parse(x.startAt) < clock.now
        ? { ...x, startAt: new Date(clock.now).toISOString(), endAt: new Date(clock.now + x.durationMs).toISOString() }
        : x,
    );
  };
  const answer = (change: () => void) => {
    change();
    const s = snap();
    relay();
    return Promise.resolve(s);
  };
  shown = snap();
  const api: Partial<EditApi> = {
    updateSlot: (id, patch) =>
      answer(() => {
        server = server.map((x) => {
          if (x.id !== id) return x;
          const at = patch.startedAtMs;
          const moved = at != null ? { startAt: new Date(at).toISOString(), endAt: new Date(at + x.durationMs).toISOString() } : {};
          return { ...x, ...(patch as Partial<Slot>), ...moved };
        });
      }),
    restoreRows: (rowIds, slots, _holes, pairs) => {
      const stale = (pairs ?? []).some(([row, v]) => snap().rows.find((r) => r.id === row)?.version !== v);
      if (stale) return Promise.reject(new Error("Someone else changed this timeline meanwhile; it has been reloaded"));
      return answer(() => {
        server = [...server.filter((x) => !rowIds.includes(x.rowId)), ...slots];
      });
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
        shown = snap();
        throw reason;
      }
    },
    fail: (message) => errors.push(message),
    api: api as EditApi,
    now: () => clock.now,
    closeDetails: () => {},
  };
  return { ports, errors, server: () => server };
}

describe("undo and redo of a start while reads lay the row out", () => {
  it("put the row back before the status, so no step leaves it half-way and none is lost", async () => {
    const clock = { now: at("04T12:00") };
    const be = relayingBackEnd([slot("a", "04T13:00", 2)], clock);
    const r = new EditRunner(be.ports);
    await r.run(slotEdit("a", { status: "started" }));
    expect(be.server()[0]).toMatchObject({ status: "started", startAt: new Date(at("04T12:00")).toISOString() });
    clock.now = at("04T12:05");

    await r.undo();
    expect(be.server()[0]).toMatchObject({ status: "pending", startAt: new Date(at("04T13:00")).toISOString() });
    await r.redo();
    expect(be.server()[0]).toMatchObject({ status: "started", startAt: new Date(at("04T12:00")).toISOString() });
    expect(be.errors).toEqual([]);
    expect(r.history.getCounts()).toEqual({ undo: 1, redo: 0 });
  });
});
