import { describe, expect, it } from "vitest";
import { at, dump, slot } from "../layout/testSlots";
import { EditRunner } from "./editRunner";
import { offlineMenuEdit, type OfflineMenuChoice } from "./offlineActions";
import { fakeBackEnd, snapshotOf } from "./testPorts";

const off = (id: string, kind: string, start: string, hours: number) =>
  slot(id, start, hours, { status: "blocked", delta: kind, title: "Offline" });
const day = () => [off("m", "morning", "04T00:00", 9), off("l", "lunch", "04T09:00", 1), slot("w", "04T10:00", 2)];

describe("the Offline menu's edits", () => {
  it.each<[string, string, OfflineMenuChoice, boolean, string]>([
    ["split", "m", { kind: "split", at: at("04T06:00") }, false, `split_delta m ${at("04T06:00")} false`],
    ["merge", "l", { kind: "merge", otherId: "m" }, true, "merge_deltas l m true"],
    ["apply", "l", { kind: "apply" }, false, "apply_deltas_for_future l false"],
  ])("%s sends its one command, queued, and one undo puts the row back", async (_name, id, choice, byAdmin, call) => {
    const be = fakeBackEnd(snapshotOf(day()));
    const r = new EditRunner(be.ports);
    const row = be.shown().slots;
    await r.run(offlineMenuEdit(row.find((s) => s.id === id)!, row, choice, byAdmin));
    expect(be.calls).toEqual([call]);
    expect(r.history.getCounts()).toEqual({ undo: 1, redo: 0 });
    await r.undo();
    expect(be.calls[1]).toBe("restore_rows row-p1");
    expect(dump(be.server().slots).sort()).toEqual(dump(day()).sort());
    expect(r.history.getCounts()).toEqual({ undo: 0, redo: 1 });
  });

  it("a split shows both parts at once, before the answer", () => {
    const be = fakeBackEnd(snapshotOf(day()));
    const r = new EditRunner(be.ports);
    const row = be.shown().slots;
    void r.run(offlineMenuEdit(row[0]!, row, { kind: "split", at: at("04T06:00") }, false));
    expect(dump(be.shown().slots.filter((s) => s.delta !== "")).sort()).toEqual(["l 04T09:00-04T10:00", "m 04T00:00-04T06:00", "m~split 04T06:00-04T09:00"]);
  });

  it("a refusal is shown, the shown row goes back to the stored one and nothing can be undone", async () => {
    const be = fakeBackEnd(snapshotOf(day()));
    const r = new EditRunner(be.ports);
    const text = "After the planning edge, today's Offline slots can't be changed";
    be.failNext(`split_delta m ${at("04T06:00")} false`, text);
    const row = be.shown().slots;
    expect(await r.run(offlineMenuEdit(row[0]!, row, { kind: "split", at: at("04T06:00") }, false))).toBeNull();
    expect(be.errors).toEqual([text]);
    expect(dump(be.shown().slots)).toEqual(dump(day()));
    expect(r.history.getCounts().undo).toBe(0);
  });
});
