import { describe, expect, it } from "vitest";
import { at, slot } from "../../layout/testSlots";
import { trainOf } from "../../view/rowIndex";
import { slotsToMount } from "./rowSlots";

// Monday: a at 09:00, b at 13:00, c at 17:00; Wednesday: d at 09:00.
const train = trainOf("row-p1", [slot("a", "04T09:00", 2), slot("b", "04T13:00", 2), slot("c", "04T17:00", 2), slot("d", "06T09:00", 2)]);
const monday = { from: at("04T00:00"), to: at("05T00:00") };
const none = new Set<string>();

describe("which bars a sub-row mounts", () => {
  it.each([
    { name: "the whole window when it is laid whole", always: none, reach: null, mounted: none, ids: ["a", "b", "c"] },
    { name: "the selected slot besides, wherever it is", always: new Set(["d"]), reach: null, mounted: none, ids: ["a", "b", "c", "d"] },
    { name: "only those in reach while the reach grows", always: none, reach: { from: at("04T12:00"), to: at("04T14:00") }, mounted: none, ids: ["b"] },
    { name: "in reach, and those already mounted", always: none, reach: { from: at("04T12:00"), to: at("04T14:00") }, mounted: new Set(["c"]), ids: ["b", "c"] },
    { name: "a mounted bar that left the window goes", always: none, reach: { from: at("04T12:00"), to: at("04T14:00") }, mounted: new Set(["d"]), ids: ["b"] },
    { name: "the selected slot, in reach or not", always: new Set(["a"]), reach: { from: at("04T16:00"), to: at("04T18:00") }, mounted: none, ids: ["a", "c"] },
  ])("$name", ({ always, reach, mounted, ids }) => {
    expect(slotsToMount(train, monday, always, reach, mounted).map((s) => s.id)).toEqual(ids);
  });
});
