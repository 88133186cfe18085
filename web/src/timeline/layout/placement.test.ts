import { describe, expect, it } from "vitest";
import { makePieceId } from "./placement";
import { at, slot } from "./testSlots";

// Where placeDuration lays a length is checked from the shared layout cases
// (cases/placement.json), against the engine too.

describe("makePieceId", () => {
  it("adds -1, then -2 when the base id is taken", () => {
    const s = slot("t", "04T09:00", 1, { id: "x", partOf: "t" });
    const used = new Set([`t~${at("05T09:00")}`]);
    expect(makePieceId(s, at("05T09:00"), used)).toBe(`t~${at("05T09:00")}-1`);
    expect(makePieceId(s, at("05T09:00"), used)).toBe(`t~${at("05T09:00")}-2`);
    expect(makePieceId(s, at("06T09:00"), used)).toBe(`t~${at("06T09:00")}`);
  });
});
