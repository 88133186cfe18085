import { describe, expect, it } from "vitest";
import { slot } from "../../layout/testSlots";
import { dragCancelled, dropped, pickedUp, spokenTitle } from "./dragSpeech";

describe("what a screen reader hears", () => {
  const slots = [slot("a", "04T09:00", 1, { title: "Design" }), slot("u", "04T10:00", 1, { title: "" }), slot("o", "04T18:00", 2, { delta: "evening", title: "x" })];
  it.each([
    { id: "a", words: ["Picked up Design.", "Dropped Design.", "Moving Design was cancelled."] },
    { id: "u", words: ["Picked up slot.", "Dropped slot.", "Moving slot was cancelled."] },
    { id: "o", words: ["Picked up Offline.", "Dropped Offline.", "Moving Offline was cancelled."] },
    { id: "gone", words: ["Picked up slot.", "Dropped slot.", "Moving slot was cancelled."] },
  ])("about $id", ({ id, words }) => {
    const t = spokenTitle(slots, id);
    expect([pickedUp(t), dropped(t), dragCancelled(t)]).toEqual(words);
  });
});
