import { describe, expect, it } from "vitest";
import { transferTask } from "./transfer";
import { at, H, slot } from "./testSlots";

describe("transferTask", () => {
  it("a started part leaves a done record up to now and counts the rest", () => {
    const s = slot("s", "04T09:00", 8, { status: "started" });
    const r = transferTask([s], s, at("04T14:00"));
    expect(r.leaving).toEqual(["s"]);
    expect(r.done).toHaveLength(1);
    expect(r.done[0]!.id).toBe(`s-done-${at("04T09:00")}`);
    expect(r.done[0]!.endAt).toBe(new Date(at("04T14:00")).toISOString());
    expect(r.done[0]!.status).toBe("done");
    expect(r.remainingMs).toBe(3 * H);
  });

  it("a started part that already ended leaves a done record and one hour to plan", () => {
    const s = slot("s", "04T09:00", 2, { status: "started" });
    const r = transferTask([s], s, at("04T14:00"));
    expect(r.done).toHaveLength(1);
    expect(r.remainingMs).toBe(H);
  });

  it("a past pending part with a past deadline stays as missed; a future deadline moves with the task", () => {
    const past = slot("p", "04T09:00", 2, { deadlineAt: new Date(at("04T12:00")).toISOString() });
    const r1 = transferTask([past], past, at("04T14:00"));
    expect(r1.cancelled.map((c) => [c.id, c.status])).toEqual([[`p-missed-${at("04T09:00")}`, "missed"]]);
    expect(r1.remainingMs).toBe(2 * H);
    const later = { ...past, deadlineAt: new Date(at("06T12:00")).toISOString() };
    const r2 = transferTask([later], later, at("04T14:00"));
    expect(r2.cancelled).toEqual([]);
    expect(r2.remainingMs).toBe(2 * H);
  });

  it("collects the task's pieces and Asana siblings, not Offline or finished slots", () => {
    const a = slot("a", "04T09:00", 1, { asanaGid: "g" });
    const a2 = slot("a2", "04T11:00", 1, { partOf: "a" });
    const sib = slot("z", "04T13:00", 1, { asanaGid: "g" });
    const done = slot("a3", "04T15:00", 1, { partOf: "a", status: "done" });
    const r = transferTask([a, a2, sib, done], a, at("04T08:00"));
    expect(r.leaving).toEqual(["a", "a2", "z"]);
    expect(r.remainingMs).toBe(3 * H);
  });
});
