import { describe, expect, it } from "vitest";
import { slot } from "../layout/testSlots";
import { slotInView } from "./slotInView";

const plain = slot("plain", "04T09:00", 1);
const linked = slot("linked", "04T11:00", 1, { asanaGid: "1209876543210" });
const other = slot("other", "04T13:00", 1, { asanaGid: "1209876543211" });
const slots = new Map([plain, linked, other].map((s) => [s.id, s]));

describe("the slot in view for the working-on-it question", () => {
  // The pane's slot id is null while the pane is closed or shows a page of no slot.
  it.each([
    ["the selected plain slot, no pane", null, "plain", true, "plain"],
    ["nothing selected, no pane", null, null, true, null],
    ["a selected Asana slot inside the shell counts only through its pane", null, "linked", true, null],
    ["a selected Asana slot in a browser shows its card", null, "linked", false, "linked"],
    ["the pane's slot", "linked", "linked", true, "linked"],
    ["the pane's slot before the card of another selected slot", "other", "plain", true, "other"],
    ["a pane slot gone from the snapshot leaves the selected card", "gone", "plain", true, "plain"],
    ["a selected slot gone from the snapshot", null, "gone", true, null],
  ] as const)("%s", (_name, paneSlotId, selectedId, insideShell, expected) => {
    expect(slotInView({ paneSlotId, selectedId, slots, insideShell })?.id ?? null).toBe(expected);
  });

  it("no snapshot yet: nothing", () => {
    expect(slotInView({ paneSlotId: "linked", selectedId: "plain", slots: undefined, insideShell: true })).toBeNull();
  });
});
