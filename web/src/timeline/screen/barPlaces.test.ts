// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { DAY_MS } from "../layout/constants";
import { at, slot } from "../layout/testSlots";
import { BAR_BOX_ATTR, barPlace, isBare, placeBarBoxes, placeNow, type WrittenPlace } from "./barPlaces";

describe("a bar's place", () => {
  const base = at("04T00:00");
  it.each([
    { name: "a 2-hour slot at 09:00 at 240 px a day", start: "04T09:00", hours: 2, pxPerDay: 240, place: { left: 90, width: 20 } },
    { name: "the same slot zoomed in one notch", start: "04T09:00", hours: 2, pxPerDay: 240 * Math.exp(0.16), place: { left: 90 * Math.exp(0.16), width: 20 * Math.exp(0.16) } },
    { name: "a slot a day after the base", start: "05T00:00", hours: 1, pxPerDay: 52, place: { left: 52, width: 52 / 24 } },
    { name: "a slot of no length, still a pixel wide", start: "04T12:00", hours: 0, pxPerDay: 100, place: { left: 50, width: 1 } },
  ])("$name", ({ start, hours, pxPerDay, place }) => {
    const got = barPlace(slot("a", start, hours), base, pxPerDay);
    expect(got.left).toBeCloseTo(place.left, 9);
    expect(got.width).toBeCloseTo(place.width, 9);
  });

  it("shows no content at 15 px or narrower", () => {
    expect([14.9, 15, 15.1].map((width) => isBare({ left: 0, width }))).toEqual([true, true, false]);
  });
});

describe("when a box is given its new place", () => {
  const laid = { base: 0, pxPerDay: 200 };
  const older = { base: -DAY_MS, pxPerDay: 170 };
  const reach = { from: 1000, to: 2000 };
  const written = (left: number, width: number, at: { base: number; pxPerDay: number }): WrittenPlace => ({ left, width, ...at });
  it.each([
    { name: "a box never placed", was: undefined, place: { left: 5000, width: 20 }, reach, now: true },
    { name: "a box already there", was: written(1500, 20, laid), place: { left: 1500, width: 20 }, reach: null, now: false },
    { name: "a box moved at the layout it was placed at", was: written(5000, 20, laid), place: { left: 5100, width: 20 }, reach, now: true },
    { name: "at a new scale with the row laid whole", was: written(5000, 20, older), place: { left: 6000, width: 24 }, reach: null, now: true },
    { name: "at a new scale, its new place in reach", was: written(5000, 20, older), place: { left: 1500, width: 24 }, reach, now: true },
    { name: "at a new scale, where it stands now in reach (it would show misplaced)", was: written(1990, 20, older), place: { left: 6000, width: 24 }, reach, now: true },
    { name: "at a new scale, both out of reach: it waits", was: written(5000, 20, older), place: { left: 6000, width: 24 }, reach, now: false },
    { name: "at a new scale, out of reach on both sides of it: it waits", was: written(-400, 20, older), place: { left: 4000, width: 24 }, reach, now: false },
  ])("$name", ({ was, place, reach, now }) => {
    expect(placeNow(was, place, laid, reach)).toBe(now);
  });
});

describe("writing the places onto the boxes", () => {
  const layer = () => {
    const el = document.createElement("div");
    for (const id of ["a", "b", "c"]) {
      const box = el.appendChild(document.createElement("div"));
      box.setAttribute(BAR_BOX_ATTR, id);
    }
    return el;
  };
  const lefts = (el: HTMLElement) => [...el.children].map((c) => (c as HTMLElement).style.left);

  it("places every box of the layer and leaves boxes it has no place for", () => {
    const el = layer();
    placeBarBoxes(el, new Map([["a", { left: 10, width: 5 }], ["c", { left: 30.5, width: 40 }]]), { base: 0, pxPerDay: 100 });
    expect(lefts(el)).toEqual(["10px", "", "30.5px"]);
    expect((el.children[2] as HTMLElement).style.width).toBe("40px");
  });

  it("at a new scale, places the boxes in reach first and the others once the row is laid whole", () => {
    const el = layer();
    const at = (pxPerDay: number) => new Map(["a", "b", "c"].map((id, i) => [id, { left: (i * 1000 * pxPerDay) / 100, width: 10 }]));
    placeBarBoxes(el, at(100), { base: 0, pxPerDay: 100 });
    placeBarBoxes(el, at(120), { base: 0, pxPerDay: 120 }, { from: 900, to: 1300 });
    expect(lefts(el)).toEqual(["0px", "1200px", "2000px"]);
    placeBarBoxes(el, at(120), { base: 0, pxPerDay: 120 });
    expect(lefts(el)).toEqual(["0px", "1200px", "2400px"]);
  });
});
