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

  it("keeps the hold while any holder keeps its own: a drag inside a wheel's pause, or the other way round", () => {
    const { store } = watched();
    store.setGroup("task-a");
    store.holdHover(true, "view");
    store.holdHover(true);
    store.setGroup("task-b");
    store.holdHover(false, "view");
    expect(store.getState().group).toBe("task-a");
    store.holdHover(false);
    expect(store.getState().group).toBe("task-b");
  });

  it("holds only the hover: other view state still changes at once", () => {
    const { store } = watched();
    store.holdHover(true);
    store.set({ spotlightGroup: "task-c" });
    expect(store.getState().spotlightGroup).toBe("task-c");
  });
});

describe("BarViewStore task listeners", () => {
  function byTask() {
    const store = new BarViewStore();
    const heard = new Map<string, number>();
    for (const task of ["a", "b", "c"]) store.subscribeTask(task, () => heard.set(task, (heard.get(task) ?? 0) + 1));
    const counts = () => ["a", "b", "c"].map((t) => heard.get(t) ?? 0);
    return { store, counts };
  }
  const marks = (parts: [string, number][]) => ({ partCounts: new Map(parts), lateCounts: new Map(), lateGroups: new Set<string>() });

  it.each([
    { name: "names the changed tasks: only their bars hear", tasks: ["b"], hover: null, heard: [0, 1, 0] },
    { name: "names no tasks: every bar hears", tasks: null, hover: null, heard: [1, 1, 1] },
    // Whether the others dim is the container's: the screen's listener hears, the other tasks' bars need not.
    { name: "changes the hovered task's count: its bars hear", tasks: ["b"], hover: "b", heard: [0, 1, 0] },
  ])("a change of the marks that $name", ({ tasks, hover, heard }) => {
    const { store, counts } = byTask();
    if (hover) {
      store.setGroup(hover);
      store.set({ marks: marks([]) });
    }
    const before = counts();
    store.set({ marks: marks([["b", 2]]) }, tasks ? new Set(tasks) : null);
    expect(counts().map((n, i) => n - before[i]!)).toEqual(heard);
  });

  it("tells of a hover only the bars of the tasks and Asana tasks it leaves and enters, and the screen", () => {
    const { store, counts } = byTask();
    const byGid: string[] = [];
    for (const gid of ["g1", "g2", "g3"]) store.subscribeGid(gid, () => byGid.push(gid));
    let screen = 0;
    store.subscribe(() => screen++);
    store.setGroup("a");
    store.setGid("g1");
    store.setGroup("b");
    store.setGid("g2");
    expect(counts()).toEqual([2, 1, 0]);
    expect(byGid).toEqual(["g1", "g1", "g2"]);
    expect(screen).toBe(4);
    store.set({ searchGroups: new Set(["a"]) });
    expect(counts()).toEqual([3, 2, 1]);
  });

  it("during a hold only the changed tasks hear, the hovered one's count being held", () => {
    const { store, counts } = byTask();
    store.setGroup("b");
    store.set({ marks: marks([["b", 2]]) });
    store.holdHover(true);
    expect(store.getState().groupParts).toBe(2);
    const before = counts();
    store.set({ marks: marks([["b", 1]]) }, new Set(["b"]));
    expect(counts().map((n, i) => n - before[i]!)).toEqual([0, 1, 0]);
    store.holdHover(false);
    expect(store.getState().groupParts).toBeNull();
  });

  it("tells every bar of a change beside the marks, even with tasks named", () => {
    const { store, counts } = byTask();
    store.set({ marks: marks([["b", 2]]), searchGroups: new Set(["a"]) }, new Set(["b"]));
    expect(counts()).toEqual([1, 1, 1]);
  });

  it("stops telling a listener once it leaves", () => {
    const store = new BarViewStore();
    let heard = 0;
    const leave = store.subscribeTask("a", () => heard++);
    leave();
    store.set({ searchGroups: new Set() });
    expect(heard).toBe(0);
  });
});

describe("BarViewStore leaving a bar", () => {
  it.each([
    { name: "ends the hover it set", hover: { gid: "7", group: "a" }, leave: ["7", "a"], after: { gid: null, group: null } },
    { name: "keeps a hover another bar set since", hover: { gid: "8", group: "b" }, leave: ["7", "a"], after: { gid: "8", group: "b" } },
    { name: "ends the task's hover of a bar without an Asana task", hover: { gid: null, group: "a" }, leave: ["", "a"], after: { gid: null, group: null } },
  ])("$name", ({ hover, leave, after }) => {
    const store = new BarViewStore();
    store.setGid(hover.gid);
    store.setGroup(hover.group);
    store.leaveBar(leave[0]!, leave[1]!);
    expect(store.hover()).toEqual(after);
  });
});
