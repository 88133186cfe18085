import { describe, expect, it } from "vitest";
import { BarViewStore } from "./barViewStore";

function watched() {
  const store = new BarViewStore();
  let heard = 0;
  store.subscribe(() => heard++);
  return { store, heard: () => heard };
}

describe("BarViewStore hover hold", () => {
  it("shows enters and leaves at once without a hold", () => {
    const { store, heard } = watched();
    store.setGroup("task-a");
    store.setGid("42");
    expect(store.getState()).toMatchObject({ group: "task-a", gid: "42" });
    expect(heard()).toBe(2);
  });

  it("keeps the look of the press during a hold and shows where the pointer ended once it ends", () => {
    const { store, heard } = watched();
    store.setGroup("task-a");
    store.holdHover(true);
    // The pointer slips off the dragged bar, over another task, and back.
    store.setGroup(null);
    store.setGroup("task-b");
    store.setGid("7");
    expect(store.getState()).toMatchObject({ group: "task-a", gid: null });
    expect(store.hover()).toEqual({ group: "task-b", gid: "7" });
    expect(heard()).toBe(1);
    store.holdHover(false);
    expect(store.getState()).toMatchObject({ group: "task-b", gid: "7" });
    expect(heard()).toBe(2);
  });

  it("tells no one when the hold ends where it began, and a second hold or release changes nothing", () => {
    const { store, heard } = watched();
    store.setGroup("task-a");
    store.holdHover(true);
    store.setGroup(null);
    store.holdHover(true);
    store.setGroup("task-a");
    store.holdHover(false);
    store.holdHover(false);
    expect(store.getState().group).toBe("task-a");
    expect(heard()).toBe(1);
  });

  it("holds only the hover: other view state still changes at once", () => {
    const { store } = watched();
    store.holdHover(true);
    store.set({ spotlightGroup: "task-c" });
    expect(store.getState().spotlightGroup).toBe("task-c");
  });
});
