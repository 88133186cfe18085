import { describe, expect, it } from "vitest";
import { slot } from "../layout/testSlots";
import { BAR_DIMMED, BAR_HOVER_LOOK, BAR_HOVERED_TASK, BAR_LATE, BAR_OPEN, BAR_RESIZE_EDGE, barLook, layerDim, shownDimmed, type BarViewState } from "./barLook";
import { taskMarks } from "./taskMarks";

const a1 = slot("a", "02T09:00", 2, { asanaGid: "g1" });
const a2 = slot("a2", "03T09:00", 2, { partOf: "a" });
const b = slot("b", "02T12:00", 1, { deadlineAt: "2024-03-01T00:00:00.000Z" });
const base: BarViewState = {
  gid: null,
  group: null,
  groupParts: null,
  marks: taskMarks([a1, a2, b]),
  searchGroups: null,
  resizeEdgeId: null,
  openGroup: null,
  spotlightGroup: null,
};

describe("bar look", () => {
  // `dimmed`: how the bar shows, by its own bits or by the container's dimming of a hovered split task.
  const cases: { name: string; state: Partial<BarViewState>; slot: typeof a1; ghost?: boolean; bits: number; dimmed: boolean }[] = [
    { name: "nothing shared: plain", state: {}, slot: a1, bits: 0, dimmed: false },
    { name: "a late active slot carries the late mark", state: {}, slot: b, bits: BAR_LATE, dimmed: false },
    { name: "hovering a split task lights its pieces", state: { group: "a" }, slot: a2, bits: BAR_HOVER_LOOK | BAR_HOVERED_TASK, dimmed: false },
    { name: "hovering a split task dims other tasks", state: { group: "a" }, slot: b, bits: BAR_LATE, dimmed: true },
    { name: "hovering a split task dims no ghost", state: { group: "a" }, slot: b, ghost: true, bits: BAR_LATE, dimmed: false },
    { name: "hovering a one-piece task dims nothing", state: { group: "b" }, slot: a1, bits: 0, dimmed: false },
    { name: "the hovered Asana task lights its bars", state: { gid: "g1" }, slot: a1, bits: BAR_HOVER_LOOK, dimmed: false },
    { name: "a search dims the tasks it misses", state: { searchGroups: new Set(["b"]) }, slot: a1, bits: BAR_DIMMED, dimmed: true },
    { name: "a ghost is never dimmed nor open", state: { searchGroups: new Set(["b"]), openGroup: "a" }, slot: a1, ghost: true, bits: 0, dimmed: false },
    { name: "the open task is outlined", state: { openGroup: "a" }, slot: a2, bits: BAR_OPEN, dimmed: false },
    { name: "the spotlit task lights, the others dim", state: { spotlightGroup: "a" }, slot: b, bits: BAR_DIMMED | BAR_LATE, dimmed: true },
    { name: "the resize edge bar is marked", state: { resizeEdgeId: "a2" }, slot: a2, bits: BAR_RESIZE_EDGE, dimmed: false },
    // A drag holds the hovered task's count of its press: its preview joining the pieces changes no look.
    { name: "a held split task keeps dimming others once joined", state: { group: "a", groupParts: 2, marks: taskMarks([a1, b]) }, slot: b, bits: BAR_LATE, dimmed: true },
    { name: "a held split task keeps lighting its bar once joined", state: { group: "a", groupParts: 2, marks: taskMarks([a1, b]) }, slot: a1, bits: BAR_HOVER_LOOK | BAR_HOVERED_TASK, dimmed: false },
    { name: "a held one-piece task dims nothing once split", state: { group: "b", groupParts: 1, marks: taskMarks([a1, a2, b, { ...b, id: "b2", partOf: "b" }]) }, slot: a1, bits: 0, dimmed: false },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const state = { ...base, ...c.state };
      const bits = barLook(state, c.slot, c.ghost ?? false);
      expect(bits).toBe(c.bits);
      expect(shownDimmed(state, bits, c.ghost ?? false)).toBe(c.dimmed);
    });
  }
});

describe("layer dimming of a hovered split task", () => {
  const cases: { name: string; state: Partial<BarViewState>; tasks: string[]; ghost?: boolean; dim: "layer" | "bars" | null }[] = [
    { name: "no hover: nothing", state: {}, tasks: ["a", "b"], dim: null },
    { name: "a one-piece task: nothing", state: { group: "b" }, tasks: ["a", "b"], dim: null },
    { name: "a layer without the task fades as one", state: { group: "a" }, tasks: ["b"], dim: "layer" },
    { name: "a layer holding the task fades its other bars", state: { group: "a" }, tasks: ["a", "b"], dim: "bars" },
    { name: "a layer holding a ghost never fades as one", state: { group: "a" }, tasks: ["b"], ghost: true, dim: "bars" },
    { name: "a held split count keeps the dimming", state: { group: "a", groupParts: 2, marks: taskMarks([a1, b]) }, tasks: ["b"], dim: "layer" },
  ];
  for (const c of cases) {
    it(c.name, () => {
      expect(layerDim({ ...base, ...c.state }, new Set(c.tasks), c.ghost ?? false)).toBe(c.dim);
    });
  }
});
