import { describe, expect, it } from "vitest";
import { centredSquare } from "./readPhoto";

describe("centredSquare", () => {
  it.each([
    [600, 900, { side: 600, left: 0, top: 150 }],
    [900, 600, { side: 600, left: 150, top: 0 }],
    [160, 160, { side: 160, left: 0, top: 0 }],
    [101, 100, { side: 100, left: 0.5, top: 0 }],
  ])("a %i x %i image keeps its middle square", (w, h, square) => {
    expect(centredSquare(w, h)).toEqual(square);
  });
});
