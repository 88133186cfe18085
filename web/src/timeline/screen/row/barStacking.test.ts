import { describe, expect, it } from "vitest";
import { at, offline, slot } from "../../layout/testSlots";
import { barZ, underRaised } from "./barStacking";

describe("how a row's bars stack", () => {
  const rest = { pinned: false, active: false, raised: false, offline: false };
  it.each([
    { name: "a slot over an Offline", stands: [{}, { offline: true }], z: [1, 0] },
    { name: "the raised Offline over the slots", stands: [{ raised: true, offline: true }, {}], z: [3, 1] },
    { name: "a bar showing its handle over the raised Offline", stands: [{ active: true }, { raised: true, offline: true }], z: [4, 3] },
    { name: "a drop's pin over all", stands: [{ pinned: true }, { active: true }], z: [5, 4] },
  ])("$name", ({ stands, z }) => {
    expect(stands.map((s) => barZ({ ...rest, ...s }))).toEqual(z);
  });

  it.each([
    { name: "a slot the raised Offline overlaps", s: slot("a", "04T17:00", 2), off: false, under: true },
    { name: "a slot that ends as the Offline starts", s: slot("a", "04T16:00", 2), off: false, under: false },
    { name: "a slot that starts as the Offline ends", s: slot("a", "04T20:00", 2), off: false, under: false },
    { name: "another Offline", s: offline("o2", "04T18:30", 1), off: true, under: false },
  ])("under the raised Offline (18:00-20:00): $name", ({ s, off, under }) => {
    expect(underRaised(s, off, [at("04T18:00"), at("04T20:00")])).toBe(under);
  });

  it("puts nothing under when no Offline is raised", () => {
    expect(underRaised(slot("a", "04T17:00", 2), false, null)).toBe(false);
  });
});
