import { describe, expect, it } from "vitest";
import { realMs, zonedMs } from "../clock/zonedClock";
import { slotDeadline, slotEnd, slotStart, stampOf } from "./records";
import { utc, utcNow, zoned, zonedOfText, zonedText, type UtcMs, type ZonedMs } from "./times";

describe("the page's two kinds of instant", () => {
  it("reads a slot's times from their wire text once, at the records", () => {
    const slot = { startAt: "2024-03-04T09:00:00.000Z", endAt: "2024-03-04T10:30:00.000Z", deadlineAt: "" };
    expect(slotStart(slot)).toBe(Date.UTC(2024, 2, 4, 9));
    expect(slotEnd(slot) - slotStart(slot)).toBe(90 * 60_000);
    expect(Number.isNaN(slotDeadline(slot))).toBe(true);
    expect(zonedText(slotStart(slot))).toBe(slot.startAt);
    expect(Number.isNaN(zonedOfText("not a time"))).toBe(true);
  });

  it("turns a real instant into a zone's wall time and back only at the clock", () => {
    const instant: UtcMs = stampOf("2024-06-01T10:00:00.000Z");
    const wall: ZonedMs = zonedMs(instant, "Europe/Madrid");
    expect(zonedText(wall)).toBe("2024-06-01T12:00:00.000Z");
    expect(realMs(wall, "Europe/Madrid")).toBe(instant);
  });

  it("keeps the kinds apart for the type checker", () => {
    const now = utcNow();
    const wall = zoned(0);
    // @ts-expect-error a wall time is not a real instant
    zonedMs(wall, "UTC");
    // @ts-expect-error a real instant is not a wall time
    realMs(now, "UTC");
    // @ts-expect-error nor is a plain number
    zonedText(0);
    expect(zonedMs(utc(0), "UTC")).toBe(0);
  });
});
