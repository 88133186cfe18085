import { existsSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { flagsFolder } from "../../build/flagAssets";
import { EXTRA_ZONES, flagCodes, MAIN_ZONES, offsetText, zoneBadgeText, zoneClockText, zoneInfo, zoneOffset } from "./timeZoneCatalogue";

const winter = new Date("2024-01-15T12:00:00Z");
const summer = new Date("2024-07-15T12:00:00Z");

describe("catalogue", () => {
  it("holds 35 main and 51 extra zones, each known to the browser, each with a flag in the installed flag set", () => {
    expect(MAIN_ZONES).toHaveLength(35);
    expect(EXTRA_ZONES).toHaveLength(51);
    for (const r of [...MAIN_ZONES, ...EXTRA_ZONES]) expect(() => new Intl.DateTimeFormat("en-US", { timeZone: r.zone })).not.toThrow();
    const codes = flagCodes();
    expect(codes).toHaveLength(75);
    expect(codes.filter((c) => !existsSync(join(flagsFolder(), `${c}.svg`)))).toEqual([]);
  });

  it.each([
    ["Europe/Kyiv", { country: "Ukraine", city: "Kyiv", code: "ua" }],
    ["Europe/Zurich", { country: "Switzerland", city: "Bern", code: "ch" }],
    ["America/Bogota", { country: "Bogota", city: "Bogota", code: "" }],
    ["America/Argentina/La_Rioja", { country: "La Rioja", city: "La Rioja", code: "" }],
  ])("zoneInfo(%s)", (zone, info) => {
    expect(zoneInfo(zone)).toEqual(info);
  });
});

describe("zoneOffset", () => {
  it.each([
    ["Europe/Madrid", winter, "GMT+1", 60],
    ["Europe/Madrid", summer, "GMT+2", 120],
    ["Europe/London", winter, "GMT+0", 0],
    ["America/St_Johns", winter, "GMT-3:30", -210],
    ["Asia/Kathmandu", winter, "GMT+5:45", 345],
    ["Not/AZone", winter, "GMT+0", 0],
  ])("%s at %s is %s", (zone, date, text, minutes) => {
    expect(zoneOffset(zone, date)).toEqual({ text, minutes });
  });
});

describe("offsetText", () => {
  it.each([
    [0, "same time"],
    [120, "+2h"],
    [-210, "-3h 30m"],
    [345, "+5h 45m"],
    [-30, "-0h 30m"],
  ])("%i minutes read %s", (minutes, text) => {
    expect(offsetText(minutes)).toBe(text);
  });
});

describe("zoneBadgeText", () => {
  it("tells the country, offset, difference and local time", () => {
    expect(zoneBadgeText("Asia/Kolkata", "Europe/Madrid", winter)).toEqual({
      code: "in",
      text: "India · GMT+5:30 · +4h 30m from Madrid · now 17:30",
    });
  });

  it("takes the viewer's zone for a person without one", () => {
    expect(zoneBadgeText("", "Europe/Madrid", summer)).toEqual({
      code: "es",
      text: "Spain · GMT+2 · same time as Madrid · now 14:00",
    });
  });

  it("has no flag outside the catalogue and no clock for an unknown zone", () => {
    expect(zoneBadgeText("America/Bogota", "Europe/Madrid", winter).code).toBe("");
    expect(zoneClockText("Not/AZone", winter)).toBe("");
    expect(zoneBadgeText("Not/AZone", "Europe/Madrid", winter).text).toBe("AZone · GMT+0 · -1h from Madrid");
  });

  it("reads midnight as 00:00", () => {
    expect(zoneClockText("UTC", new Date("2024-01-15T00:05:00Z"))).toBe("00:05");
  });
});
