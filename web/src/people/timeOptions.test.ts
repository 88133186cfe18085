import { describe, expect, it } from "vitest";
import { matchesTimeQuery, readClock, snapToQuarter, timeOptions } from "./timeOptions";

describe("snapToQuarter", () => {
  it.each([
    ["09:52", "09:45"],
    ["09:53", "10:00"],
    ["23:53", "00:00"],
    ["7:08", "07:15"],
    ["00:07", "00:00"],
    ["", "00:00"],
    ["25:00", "00:00"],
    ["noon", "00:00"],
  ])("%s shows as %s", (text, shown) => {
    expect(snapToQuarter(text)).toBe(shown);
  });

  it("reads only real times of day", () => {
    expect(readClock("23:59")).toBe(1439);
    expect(readClock("12:60")).toBeNull();
  });
});

describe("timeOptions", () => {
  it("lists the 96 quarter hours, labelled in the display format", () => {
    const o24 = timeOptions("24");
    expect(o24).toHaveLength(96);
    expect(o24[0]).toMatchObject({ value: "00:00", label: "0:00" });
    expect(o24[95]).toMatchObject({ value: "23:45", label: "23:45" });
    const o12 = timeOptions("12");
    expect(o12.find((o) => o.value === "15:45")?.label).toBe("3:45 PM");
    expect(o12.find((o) => o.value === "00:30")?.label).toBe("12:30 AM");
  });

  it.each([
    // query, found, not found
    ["13:30", ["13:30"], ["01:30"]],
    ["1330", ["13:30"], ["01:30"]],
    ["1:30 pm", ["13:30"], ["01:30"]],
    ["1 pm", ["13:00"], ["01:00"]],
    ["12 am", ["00:00"], ["12:00"]],
    ["12 pm", ["12:00"], ["00:00"]],
    ["12:15 am", ["00:15"], ["12:15"]],
  ])("the query %j finds %j", (query, found, missed) => {
    const hits = timeOptions("24").filter((o) => matchesTimeQuery(o, query)).map((o) => o.value);
    for (const v of found) expect(hits).toContain(v);
    for (const v of missed) expect(hits).not.toContain(v);
  });

  it("finds every time for a blank query", () => {
    expect(timeOptions("12").filter((o) => matchesTimeQuery(o, "  "))).toHaveLength(96);
  });
});
