import { describe, expect, it } from "vitest";
import type { TeamHolidays } from "../../../transport/records";
import { at, H, holidaysOn, testCalendar } from "../../layout/testSlots";
import { hasFixedPicture, personShading } from "./shading";

// Monday 4 March to Monday 11 March, laid from the Monday at 100 px a day.
const win = { base: at("04T00:00"), from: at("04T00:00"), to: at("11T00:00") };
const boxes = (...args: Parameters<typeof personShading>) =>
  personShading(...args).map((b) => ({ title: b.title, left: b.left, width: b.width }));

describe("a row's days off", () => {
  const cal = testCalendar();
  it("shades the weekend from the layer's base", () => {
    expect(boxes(cal, "p1", win, 100, holidaysOn([]), true, false)).toEqual([{ title: "Weekend", left: 500, width: 200 }]);
  });

  it("shades nothing at a scale under 2 px a day", () => {
    expect([1.9, 2].map((px) => personShading(cal, "p1", win, px, holidaysOn([]), true, false).length)).toEqual([0, 1]);
  });

  it.each([
    { name: "a holiday of the whole team", holidays: holidaysOn([6]), person: "p1", titles: ["Holiday", "Weekend"] },
    { name: "a holiday the person works through", holidays: { ...holidaysOn([6]), mode: "some", workers: ["p1"] } as TeamHolidays, person: "p1", titles: ["Weekend"] },
    { name: "below the rows, the team's holiday however some work it", holidays: { ...holidaysOn([6]), mode: "some", workers: ["p1"] } as TeamHolidays, person: null, titles: ["Holiday", "Weekend"] },
  ])("$name", ({ holidays, person, titles }) => {
    expect(boxes(cal, person, win, 100, holidays, true, false).map((b) => b.title)).toEqual(titles);
  });

  it("moves the boxes to where the person's days start", () => {
    const late = testCalendar({ people: [{ id: "p1", timeZone: "", dayAnchors: [[0, 6 * H]] }] });
    const [weekend] = personShading(late, "p1", win, 100, holidaysOn([]), true, false);
    // Saturday's day starts at 06:00, five and a quarter days after the base; Monday's too.
    expect({ left: weekend!.left, width: weekend!.width }).toEqual({ left: 525, width: 200 });
    // The team's days below the rows stay at midnight.
    expect(personShading(late, null, win, 100, holidaysOn([]), true, false)[0]!.left).toBe(500);
  });

  it("draws a holiday as the picture fixed to the viewport, or flat when many weeks show", () => {
    const picture = personShading(cal, "p1", win, 100, holidaysOn([6]), true, false);
    const flat = personShading(cal, "p1", win, 100, holidaysOn([6]), true, true);
    const weekendOnly = personShading(cal, "p1", win, 100, holidaysOn([]), true, false);
    expect([hasFixedPicture(picture), hasFixedPicture(flat), hasFixedPicture(weekendOnly)]).toEqual([true, false, false]);
  });
});
