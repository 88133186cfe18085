import { describe, expect, it } from "vitest";
import { colourFamily, isLate, slotLabel } from "./statusStyle";
import { endTimeText, hoursText, relativeDayTime, shortLength, taskShareLeft } from "./timeTexts";

const base = { delta: "", estimate: false, deadlineAt: "", endAt: "2024-05-02T12:00:00.000Z" };

describe("status display", () => {
  it.each([
    [{ status: "pending", estimate: true }, "Estimate"],
    [{ status: "return", estimate: true }, "Estimate"],
    [{ status: "started", estimate: true }, "Started"],
    [{ status: "blocked" }, "Off-duty"],
    [{ status: "blocked", delta: "lunch" }, "Offline"],
  ] as const)("%o reads %s", (fields, label) => {
    expect(slotLabel({ ...base, ...fields })).toBe(label);
  });

  it("a missed slot is late-coloured without a deadline; a done slot past its deadline stays done", () => {
    expect(colourFamily({ ...base, status: "missed" })).toBe("late");
    const pastDeadline = { ...base, deadlineAt: "2024-05-01T00:00:00.000Z" };
    expect(colourFamily({ ...pastDeadline, status: "done" })).toBe("done");
    expect(isLate({ ...pastDeadline, status: "pending" })).toBe(true);
    expect(colourFamily({ ...pastDeadline, status: "pending" })).toBe("late");
    expect(isLate({ ...base, status: "pending", deadlineAt: "not a date" })).toBe(false);
  });
});

describe("time texts", () => {
  it.each([
    [3_600_000, "1 hour", "1h"],
    [2_700_000, "0.75 hours", "45m"],
    [5_400_000, "1.5 hours", "1h 30m"],
  ])("%d ms: %s, %s", (ms, hours, short) => {
    expect(hoursText(ms)).toBe(hours);
    expect(shortLength(ms)).toBe(short);
  });

  it("an end at midnight reads 24:00 of the day before", () => {
    const now = Date.parse("2024-05-10T10:00:00Z");
    expect(relativeDayTime("2024-05-03T00:00:00Z", now)).toBe("May 2, 24:00");
    expect(relativeDayTime("2024-05-11T00:00:00Z", now)).toBe("Today, 24:00");
    expect(relativeDayTime("2024-05-11T08:30:00Z", now)).toBe("Tomorrow, 8:30");
    expect(relativeDayTime("garbage", now)).toBe("—");
    expect(endTimeText("2024-05-03T00:00:00Z")).toBe("24:00");
  });

  it("share left of a task counts the part of each piece after now", () => {
    const H = 3_600_000;
    expect(taskShareLeft([{ start: 0, length: 2 * H }, { start: 10 * H, length: 2 * H }], H)).toBe(75);
    expect(taskShareLeft([], 0)).toBe(0);
  });
});
