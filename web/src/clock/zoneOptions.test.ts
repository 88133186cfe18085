import { describe, expect, it } from "vitest";
import { matchesZoneQuery, timeZoneOptions } from "./zoneOptions";

const winter = new Date("2024-01-15T12:00:00Z");
const summer = new Date("2024-07-15T12:00:00Z");

const values = (list: { value: string }[]) => list.map((o) => o.value);
const found = (query: string, date = winter, all = true) =>
  values(timeZoneOptions("", date, all).filter((o) => matchesZoneQuery(o, query)));

describe("timeZoneOptions", () => {
  it("keeps one city per offset in the short list, by offset, and the offsets follow the date", () => {
    const w = timeZoneOptions("Europe/Madrid", winter);
    expect(values(w)).not.toContain("America/Mexico_City");
    expect(values(w)).not.toContain("America/Argentina/Buenos_Aires");
    expect(new Set(w.map((o) => o.offset)).size).toBe(w.length);
    const minutes = w.map((o) => o.minutes);
    expect(minutes).toEqual([...minutes].sort((a, b) => a - b));

    // In July Chicago and London move an hour on; Mexico City stays on GMT-6.
    const s = timeZoneOptions("Europe/Madrid", summer);
    expect(w.find((o) => o.value === "America/Chicago")?.offset).toBe("GMT-6");
    expect(s.find((o) => o.value === "America/Chicago")?.offset).toBe("GMT-5");
    expect(timeZoneOptions("America/Mexico_City", summer).find((o) => o.value === "America/Mexico_City")?.offset).toBe("GMT-6");
    expect(s.find((o) => o.value === "Europe/London")?.label).toBe("United Kingdom, London (GMT+1)");
    expect(w.find((o) => o.value === "Europe/London")?.label).toBe("United Kingdom, London (GMT+0)");
    expect(s.find((o) => o.value === "Europe/Madrid")?.label).toBe("Spain, Madrid (GMT+2)");
  });

  it("always holds the selected zone, in the place of the city that had its offset, also outside the catalogue", () => {
    const w = timeZoneOptions("America/Mexico_City", winter);
    expect(values(w)).toContain("America/Mexico_City");
    expect(values(w)).not.toContain("America/Chicago");

    const bogota = timeZoneOptions("America/Bogota", winter).find((o) => o.value === "America/Bogota");
    expect(bogota?.label).toBe("America, Bogota (GMT-5)");
    const rioja = timeZoneOptions("America/Argentina/La_Rioja", winter).find((o) => o.value === "America/Argentina/La_Rioja");
    expect(rioja?.label).toBe("America, La Rioja (GMT-3)");
  });

  it("gives every zone in the full list, ordered by label", () => {
    const all = timeZoneOptions("", winter, true);
    expect(all).toHaveLength(86);
    const labels = all.map((o) => o.label);
    expect(labels).toEqual([...labels].sort((a, b) => a.localeCompare(b)));
    expect(values(all)).toContain("America/Mexico_City");
  });
});

describe("matchesZoneQuery", () => {
  it.each([
    ["+5:30", winter, ["Asia/Kolkata"]],
    ["GMT+5:30", winter, ["Asia/Kolkata"]],
    ["+5:45", winter, ["Asia/Kathmandu"]],
    ["-3:30", winter, ["America/St_Johns"]],
    ["-2:30", summer, ["America/St_Johns"]],
    ["gmt +9:30", winter, ["Australia/Darwin"]],
    ["kyiv", winter, ["Europe/Kyiv"]],
    ["new york", winter, ["America/New_York"]],
    ["  India ", winter, ["Asia/Kolkata"]],
    ["brasília", winter, ["America/Sao_Paulo"]],
    ["russia", winter, ["Europe/Moscow", "Asia/Yekaterinburg", "Asia/Novosibirsk", "Asia/Vladivostok"]],
    ["nowhere-land", winter, []],
  ])("%s (%s) finds %j", (query, date, zones) => {
    expect(found(query as string, date as Date).sort()).toEqual([...(zones as string[])].sort());
  });

  it("takes an offset query as the whole offset, not a part of it", () => {
    // "+2" names GMT+2 only, never GMT+12 or GMT+2:30.
    const w = found("gmt +2");
    expect(w.length).toBeGreaterThan(3);
    for (const zone of w) expect(timeZoneOptions(zone, winter, true).find((o) => o.value === zone)?.offset).toBe("GMT+2");
    expect(found("+1")).toContain("Europe/Madrid");
    expect(found("+1", summer)).not.toContain("Europe/Madrid");
    expect(found("+12")).toEqual(["Pacific/Fiji"]);
    expect(found("+13")).toEqual(["Pacific/Auckland"]);
  });

  it("matches everything on an empty query", () => {
    expect(found("   ")).toHaveLength(86);
  });
});
