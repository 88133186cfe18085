import { describe, expect, it } from "vitest";
import { placePopup } from "./popupPlacement";

const viewport = { width: 1000, height: 800 };

describe("placePopup", () => {
  it("opens above a button near the bottom with its arrow pointing down", () => {
    const p = placePopup({ width: 200, height: 300 }, viewport, { left: 400, top: 760, width: 100, height: 30 });
    expect(p).toEqual({ left: 350, top: 760 - 12 - 300, arrow: { side: "down", left: 100 } });
  });

  it("opens below when there is room, centred on the anchor", () => {
    const p = placePopup({ width: 200, height: 100 }, viewport, { left: 400, top: 100, width: 100, height: 30 });
    expect(p).toMatchObject({ left: 350, top: 142, arrow: { side: "up" } });
  });

  it("puts a popup wider than the window 8 px from the left edge", () => {
    expect(placePopup({ width: 1200, height: 100 }, viewport, { left: 10, top: 10, width: 10, height: 10 }).left).toBe(8);
    expect(placePopup({ width: 1200, height: 100 }, viewport, null).left).toBe(8);
  });

  it("keeps the arrow 12 px from the popup's sides", () => {
    const p = placePopup({ width: 200, height: 100 }, viewport, { left: 0, top: 100, width: 4, height: 30 });
    expect(p.arrow?.left).toBe(12);
  });
});
