import { afterEach, describe, expect, it } from "vitest";
import { setFormats } from "../../clock/formats";
import { at, slot, testCalendar } from "../layout/testSlots";
import { nextEnabled, OFFLINE_MENU_WIDTH, offlineMenuFor, offlineMenuPlace } from "./offlineMenu";

const cal = testCalendar();
const off = (id: string, kind: string, start: string, hours: number) =>
  slot(id, start, hours, { status: "blocked", delta: kind, title: "Offline" });
// Monday 4 March: evening of Sunday before it, morning to 9:00, lunch 9:00-10:00 touching it,
// a second lunch 12:00-13:00 alone, evening from 18:00 touching Tuesday's morning.
const row = [
  off("e3", "evening", "03T18:00", 6),
  off("m", "morning", "04T00:00", 9),
  off("l", "lunch", "04T09:00", 1),
  off("l2", "lunch", "04T12:00", 1),
  off("e", "evening", "04T18:00", 6),
  off("m5", "morning", "05T00:00", 9),
];
const byId = (id: string) => row.find((s) => s.id === id)!;

afterEach(() => setFormats({ timeFormat: "24" }));

describe("offlineMenuFor", () => {
  it.each([
    ["a pointer at 12:22 splits the lunch at 12:15", "l2", "04T12:22", at("04T12:15"), "12:15"],
    ["12:37:30 is half way and rounds up", "l2", at("04T12:37") + 30_000, at("04T12:45"), "12:45"],
    ["less than 7.5 minutes from the start offers no split", "l2", "04T12:07", null, ""],
    ["less than 7.5 minutes from the end offers no split", "l2", "04T12:53", null, ""],
    ["an evening ends at midnight: 23:53 is too close to split", "e", "04T23:53", null, ""],
    ["an evening split at 23:45", "e", "04T23:40", at("04T23:45"), "23:45"],
    ["a morning split at 3:00", "m", "04T03:04", at("04T03:00"), "3:00"],
  ])("%s", (_name, id, pointer, splitAt, label) => {
    const menu = offlineMenuFor(cal, byId(id), row, 10, 20, typeof pointer === "number" ? pointer : at(pointer));
    expect([menu.splitAt, menu.splitLabel]).toEqual([splitAt, label]);
  });

  it("a split at midnight inside a slot reads as the end of the day", () => {
    const late = off("x", "evening", "04T20:00", 6);
    expect(offlineMenuFor(cal, late, [late], 0, 0, at("05T00:03")).splitLabel).toBe("24:00");
  });

  it("the split label follows the 12-hour format", () => {
    setFormats({ timeFormat: "12" });
    expect(offlineMenuFor(cal, byId("e"), row, 0, 0, at("04T19:00")).splitLabel).toBe("7:00 PM");
  });

  it.each([
    // The previous evening belongs to the day before: a morning never merges left.
    ["m", null, "l"],
    ["l", "m", null],
    ["l2", null, null],
    // Tuesday's morning belongs to the next working day.
    ["e", null, null],
    ["m5", null, null],
  ])("%s merges left with %s and right with %s", (id, left, right) => {
    const menu = offlineMenuFor(cal, byId(id), row, 0, 0, at("04T12:30"));
    expect([menu.leftId, menu.rightId]).toEqual([left, right]);
  });
});

describe("offlineMenuPlace", () => {
  const win = { width: 1000, height: 700 };
  it.each([
    ["at the pointer when it fits", { x: 100, y: 100 }, { left: 100, top: 100 }],
    ["near the bottom right corner it stays 8 px inside", { x: 990, y: 690 }, { left: 1000 - OFFLINE_MENU_WIDTH - 8, top: 700 - 190 - 8 }],
    ["never past the top left corner", { x: -30, y: 2 }, { left: 8, top: 8 }],
  ])("%s", (_name, p, place) => {
    expect(offlineMenuPlace(p, win, 190)).toEqual(place);
  });
});

describe("nextEnabled", () => {
  it.each([
    [[true, false, true], 0, 1, 2],
    [[true, false, true], 2, 1, 0],
    [[true, false, true], 0, -1, 2],
    [[false, true, false], 1, 1, 1],
    [[false, false], 0, 1, -1],
  ] as const)("%j from %i by %i gives %i", (enabled, from, step, want) => {
    expect(nextEnabled(enabled, from, step)).toBe(want);
  });
});
