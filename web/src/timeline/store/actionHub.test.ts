import { describe, expect, it, vi } from "vitest";
import { ActionHub } from "./actionHub";

interface Actions {
  select: (id: string) => string;
  resize?: (id: string, length: number) => void;
}

describe("ActionHub", () => {
  it("hands out one object while the same members are present, calling the handlers committed last", () => {
    const hub = new ActionHub<Actions>();
    const first = { select: (id: string) => `first ${id}`, resize: vi.fn() };
    const actions = hub.actionsFor(first);
    hub.commit(first);
    expect(actions.select("a")).toBe("first a");

    const second = { select: (id: string) => `second ${id}`, resize: vi.fn() };
    expect(hub.actionsFor(second)).toBe(actions);
    // Drawn but not yet on screen: the committed handlers still answer.
    expect(actions.select("b")).toBe("first b");
    hub.commit(second);
    expect(actions.select("c")).toBe("second c");
    actions.resize?.("c", 900_000);
    expect(second.resize).toHaveBeenCalledWith("c", 900_000);
    expect(first.resize).not.toHaveBeenCalled();
  });

  it("makes a new object when a member comes or goes, and an absent member is not there at all", () => {
    const hub = new ActionHub<Actions>();
    const signedIn = hub.actionsFor({ select: () => "", resize: () => {} });
    const signedOut = hub.actionsFor({ select: () => "", resize: undefined });
    expect(signedOut).not.toBe(signedIn);
    expect(signedOut.resize).toBeUndefined();
    expect("resize" in signedOut).toBe(false);
    expect(hub.actionsFor({ select: () => "", resize: () => {} })).not.toBe(signedOut);
  });

  it("calls nothing before a commit, and a member the committed handlers lack answers nothing", () => {
    const hub = new ActionHub<Actions>();
    const resize = vi.fn();
    const actions = hub.actionsFor({ select: () => "drawn", resize });
    expect(actions.select("a")).toBeUndefined();
    hub.commit({ select: () => "committed" });
    expect(actions.resize?.("a", 1)).toBeUndefined();
    expect(resize).not.toHaveBeenCalled();
  });
});
