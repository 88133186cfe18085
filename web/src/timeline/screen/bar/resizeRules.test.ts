import { describe, expect, it } from "vitest";
import { QUANTUM_MS } from "../../layout/constants";
import { edgeTarget, resizedLength, resizeStep } from "./resizeRules";

const MIN = 60_000;

describe("what a handle's pull asks for", () => {
  it("snaps to the quantum when the view snaps to nothing", () => {
    expect([resizeStep(0), resizeStep(-1), resizeStep(30 * MIN)]).toEqual([QUANTUM_MS, QUANTUM_MS, 30 * MIN]);
  });

  it.each([
    { name: "longer by a step", start: 60, shift: 30, step: 30, offline: false, length: 90 },
    { name: "a shift under half a step keeps the length", start: 60, shift: 14, step: 30, offline: false, length: 60 },
    { name: "half a step rounds up", start: 60, shift: 15, step: 30, offline: false, length: 90 },
    { name: "a slot pulled past its start keeps one quantum", start: 60, shift: -120, step: 15, offline: false, length: 15 },
    { name: "a slot pulled to nothing at a coarse snap keeps one step", start: 60, shift: -60, step: 60, offline: false, length: 60 },
    { name: "an Offline may shrink to nothing", start: 60, shift: -60, step: 15, offline: true, length: 0 },
    { name: "an Offline pulled past its start stays at nothing", start: 60, shift: -300, step: 15, offline: true, length: 0 },
  ])("$name", ({ start, shift, step, offline, length }) => {
    expect(resizedLength(start * MIN, shift * MIN, step * MIN, offline)).toBe(length * MIN);
  });

  it("moves an Offline edge to the nearest step", () => {
    const edge = 18 * 60 * MIN;
    expect([-8, -7, 7, 8, 16].map((m) => (edgeTarget(edge, m * MIN, 15 * MIN) - edge) / MIN)).toEqual([-15, 0, 0, 15, 15]);
  });
});
