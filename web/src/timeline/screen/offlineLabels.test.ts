import { describe, expect, it } from "vitest";
import { slot } from "../layout/testSlots";
import { hiddenOfflineLabels } from "./offlineLabels";

const off = (id: string, start: string, hours: number, delta: string) => slot(id, start, hours, { status: "blocked", delta, title: "Offline" });

describe("hiddenOfflineLabels", () => {
  it.each([
    { case: "a short evening before a long morning: the morning says it", evening: 3, morning: 9, hidden: ["e"] },
    { case: "a long evening before a short morning: the evening says it", evening: 6, morning: 2, hidden: ["m"] },
    { case: "as long as each other: the evening, where the bar begins", evening: 6, morning: 6, hidden: ["m"] },
  ])("$case", ({ evening, morning, hidden }) => {
    const row = [off("e", `04T${String(24 - evening).padStart(2, "0")}:00`, evening, "evening"), off("m", "05T00:00", morning, "morning")];
    expect([...hiddenOfflineLabels(row)]).toEqual(hidden);
  });

  it("leaves every label of Offline bars that do not touch", () => {
    const row = [off("e", "04T18:00", 5, "evening"), off("m", "05T00:00", 9, "morning"), off("l", "05T13:00", 1, "lunch")];
    expect(hiddenOfflineLabels(row).size).toBe(0);
  });
});
