import { describe, expect, it } from "vitest";
import { FreshnessWatch, type FreshnessPorts } from "./freshness";

function watchWith(over: Partial<FreshnessPorts> & { stored?: string[] } = {}) {
  const state = { shown: "2026-01-06T10:00:00.000Z" as string | null, stored: over.stored ?? ["2026-01-06T10:00:00.000Z"], asked: 0, reloads: 0, clock: 0, busy: false, visible: true };
  const ports: FreshnessPorts = {
    updatedAt: async () => state.stored[Math.min(state.asked++, state.stored.length - 1)]!,
    shownUpdatedAt: () => state.shown,
    reload: async () => {
      state.reloads++;
      return !state.busy;
    },
    busy: () => state.busy,
    visible: () => state.visible,
    now: () => state.clock,
    ...over,
  };
  return { watch: new FreshnessWatch(ports), state };
}

describe("FreshnessWatch", () => {
  it("reloads on a tick only when the stored stamp is news", async () => {
    const { watch, state } = watchWith({ stored: ["2026-01-06T10:00:00.000Z", "2026-01-06T10:05:00.000Z"] });
    await watch.tick();
    expect(state.reloads).toBe(0);
    await watch.tick();
    expect(state.reloads).toBe(1);
    // The reload has not landed yet: the same news does not reload twice.
    await watch.tick();
    expect(state.reloads).toBe(1);
  });

  it("a store never written reloads once, not at every tick", async () => {
    const { watch, state } = watchWith({ stored: [""] });
    for (let i = 0; i < 3; i++) await watch.tick();
    expect(state.reloads).toBe(1);
  });

  it("asks nothing while hidden, busy or before the first snapshot", async () => {
    const cases: [string, (s: { busy: boolean; visible: boolean; shown: string | null }) => void][] = [
      ["hidden", (s) => (s.visible = false)],
      ["busy", (s) => (s.busy = true)],
      ["no snapshot", (s) => (s.shown = null)],
    ];
    for (const [what, set] of cases) {
      const { watch, state } = watchWith({ stored: ["2026-01-06T11:00:00.000Z"] });
      set(state);
      await watch.tick();
      expect([what, state.asked, state.reloads]).toEqual([what, 0, 0]);
    }
  });

  it("a reload that a gesture kept from showing is tried again at the next tick", async () => {
    const shown: boolean[] = [];
    const { watch } = watchWith({
      stored: ["2026-01-06T11:00:00.000Z"],
      reload: async () => {
        shown.push(shown.length > 0);
        return shown.at(-1)!;
      },
    });
    await watch.tick();
    await watch.tick();
    await watch.tick();
    expect(shown).toEqual([false, true]);
  });

  it("a failed question is asked again at the next tick", async () => {
    let fail = true;
    const { watch, state } = watchWith({
      updatedAt: async () => {
        if (fail) throw new Error("offline");
        return "2026-01-06T11:00:00.000Z";
      },
    });
    await watch.tick();
    expect(state.reloads).toBe(0);
    fail = false;
    await watch.tick();
    expect(state.reloads).toBe(1);
  });

  it("regaining focus reloads, once for focus and visibility arriving together", () => {
    const { watch, state } = watchWith();
    watch.regained();
    watch.regained();
    expect(state.reloads).toBe(1);
    state.clock += 5_000;
    watch.regained();
    expect(state.reloads).toBe(2);
    state.busy = true;
    state.clock += 5_000;
    watch.regained();
    expect(state.reloads).toBe(2);
  });
});
