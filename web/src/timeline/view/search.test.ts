import { describe, expect, it } from "vitest";
import { at, slot } from "../layout/testSlots";
import { searchGroups, searchTarget } from "./search";

const slots = [
  slot("old", "01T09:00", 1, { title: "Quarterly Report" }),
  slot("older", "02T09:00", 1, { title: "report draft", partOf: "t" }),
  slot("soon", "06T09:00", 1, { title: "Report" }),
  slot("later", "08T09:00", 1, { title: "Report" }),
  slot("x", "05T09:00", 1, { title: "Other" }),
];

describe("task search", () => {
  it("matches titles case-insensitively by task id; an empty text matches nothing", () => {
    expect(searchGroups(slots, "  REPORT ")).toEqual(new Set(["old", "t", "soon", "later"]));
    expect(searchGroups(slots, "   ")).toBeNull();
  });

  it("jumps to the earliest match not yet ended, else the latest past one", () => {
    expect(searchTarget(slots, "report", at("05T00:00"))?.id).toBe("soon");
    expect(searchTarget(slots, "report", at("20T00:00"))?.id).toBe("later");
    expect(searchTarget(slots, "nothing", at("05T00:00"))).toBeNull();
  });
});
