import { describe, expect, it } from "vitest";
import { placeCard } from "./cardPlacement";

const viewport = { width: 1440, height: 900 };
const headerButton = { left: 1380, top: 16, width: 40, height: 40 };

describe("placeCard", () => {
  it.each([
    ["under the header button, right edges lined up", headerButton, 600, { left: 1028, top: 64 }],
    ["clamped to the window when taller than the room under the button", headerButton, 880, { left: 1028, top: 12 }],
    ["above a low button when it fits there", { left: 700, top: 800, width: 40, height: 40 }, 500, { left: 348, top: 292 }],
    ["kept 8 px inside the left edge", { left: 100, top: 16, width: 40, height: 40 }, 300, { left: 8, top: 64 }],
    ["kept 8 px inside the right edge", { left: 1430, top: 16, width: 40, height: 40 }, 300, { left: 1040, top: 64 }],
  ])("%s", (_name, button, height, place) => {
    expect(placeCard(button, height, viewport)).toEqual(place);
  });
});
