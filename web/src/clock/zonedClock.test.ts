import { describe, expect, it } from "vitest";
import type { UtcMs, ZonedMs } from "../transport/times";
import { hasCachedFormatter, realMs, zonedMs } from "./zonedClock";

// Read as either kind: the cases name instants and wall times alike.
const utc = (s: string) => Date.parse(s + "Z") as UtcMs & ZonedMs;

describe("zonedMs", () => {
  it.each([
    ["winter, CET +1", "2024-01-15T12:00:00.250", "Europe/Madrid", "2024-01-15T13:00:00.250"],
    ["summer, CEST +2", "2024-06-01T10:00:00", "Europe/Madrid", "2024-06-01T12:00:00"],
    ["spring forward: 01:30 UTC is already 03:30", "2024-03-31T01:30:00", "Europe/Madrid", "2024-03-31T03:30:00"],
    ["fall back, first 02:30", "2024-10-27T00:30:00", "Europe/Madrid", "2024-10-27T02:30:00"],
    ["fall back, second 02:30", "2024-10-27T01:30:00", "Europe/Madrid", "2024-10-27T02:30:00"],
    ["half-hour zone", "2024-06-01T00:00:00", "Asia/Kolkata", "2024-06-01T05:30:00"],
    ["western zone crosses the date", "2024-06-01T02:00:00", "America/New_York", "2024-05-31T22:00:00"],
    ["midnight hour reads 0, not 24", "2024-06-01T22:00:00", "Europe/Madrid", "2024-06-02T00:00:00"],
  ])("%s", (_name, instant, zone, wall) => {
    expect(zonedMs(utc(instant), zone)).toBe(utc(wall));
  });

  it("reads every minute across an offset change as the formatter does, also inside the quarter that holds it", () => {
    const wallOf = (instant: number, zone: string) => {
      const p = new Intl.DateTimeFormat("en-US", {
        timeZone: zone, hourCycle: "h23", year: "numeric", month: "numeric", day: "numeric",
        hour: "numeric", minute: "numeric", second: "numeric",
      }).formatToParts(new Date(instant));
      const f = (t: string) => Number(p.find((x) => x.type === t)?.value ?? 0);
      return Date.UTC(f("year"), f("month") - 1, f("day"), f("hour") % 24, f("minute"), f("second")) + (instant % 1000);
    };
    // Madrid changes by an hour, Lord Howe by half an hour.
    for (const [zone, from] of [["Europe/Madrid", "2024-10-27T00:00:00"], ["Australia/Lord_Howe", "2024-04-06T14:00:00"]] as const) {
      for (let m = 0; m < 180; m += 7) {
        const t = (utc(from) + m * 60_000 + 123) as UtcMs;
        expect(zonedMs(t, zone)).toBe(wallOf(t, zone));
      }
    }
  });

  it("keeps a positive millisecond part for instants before 1970", () => {
    expect(zonedMs(-1 as UtcMs, "UTC")).toBe(-1);
    expect(zonedMs(-1001 as UtcMs, "UTC")).toBe(-1001);
  });

  it("reads an unknown zone as UTC and caches nothing for it", () => {
    const t = utc("2024-06-01T10:00:00");
    expect(zonedMs(t, "Not/AZone")).toBe(t);
    expect(hasCachedFormatter("Not/AZone")).toBe(false);
  });
});

describe("realMs", () => {
  it.each([
    ["summer noon", "2024-06-01T12:00:00", "Europe/Madrid", "2024-06-01T10:00:00"],
    ["winter", "2024-01-15T13:00:00", "Europe/Madrid", "2024-01-15T12:00:00"],
    ["repeated wall time reads as the standard-time instant", "2024-10-27T02:30:00", "Europe/Madrid", "2024-10-27T01:30:00"],
    ["skipped wall time lands on the earlier guess", "2024-03-31T02:30:00", "Europe/Madrid", "2024-03-31T00:30:00"],
    ["western zone", "2024-05-31T22:00:00", "America/New_York", "2024-06-01T02:00:00"],
  ])("%s", (_name, wall, zone, instant) => {
    expect(realMs(utc(wall), zone)).toBe(utc(instant));
  });

  it("round-trips away from offset changes", () => {
    for (const s of ["2024-02-29T23:59:59.999", "2024-07-04T00:00:00", "2023-12-31T23:00:00"]) {
      expect(zonedMs(realMs(utc(s), "Europe/Madrid"), "Europe/Madrid")).toBe(utc(s));
    }
  });
});
