import { describe, expect, it } from "vitest";
import { AsanaPaneStore, PANE_WIDTH_KEY, asanaGidFromUrl, asanaTaskUrl, readPaneWidth, type WidthStorage } from "./asanaPaneStore";

function memoryStorage(initial: Record<string, string> = {}): WidthStorage & { data: Record<string, string> } {
  const data = { ...initial };
  return { data, get: (k) => data[k] ?? null, set: (k, v) => void (data[k] = v) };
}

describe("stored pane width", () => {
  it.each([
    [null, 540],
    ["", 540],
    ["abc", 540],
    ["0", 540],
    ["-20", 540],
    ["Infinity", 540],
    ["1000", 600],
    ["399.6", 400],
    ["450.4", 450],
    ["450.5", 451],
    ["100", 400],
  ])("%j reads as %i", (stored, width) => {
    expect(readPaneWidth(stored)).toBe(width);
  });

  it("falls back to the default when storage cannot be read", () => {
    const store = new AsanaPaneStore({
      get: () => {
        throw new Error("blocked");
      },
      set: () => {},
    });
    expect(store.get().width).toBe(540);
  });
});

describe("AsanaPaneStore", () => {
  it("opens with url, title and slot at once and closes keeping title and width", () => {
    const store = new AsanaPaneStore(memoryStorage({ [PANE_WIDTH_KEY]: "480" }));
    const seen: unknown[] = [];
    store.subscribe(() => seen.push(store.get()));
    store.open("https://app.asana.com/0/0/123456/f", "Write docs", "slot-1");
    expect(store.get()).toEqual({ url: "https://app.asana.com/0/0/123456/f", title: "Write docs", slotId: "slot-1", width: 480 });
    store.close();
    expect(store.get()).toEqual({ url: null, title: "Write docs", slotId: null, width: 480 });
    expect(seen).toHaveLength(2);
    expect(seen[0]).not.toBe(seen[1]);
  });

  it("defaults the title and slot of an open", () => {
    const store = new AsanaPaneStore(memoryStorage());
    store.open("https://app.asana.com/0/1/2", "Old");
    store.open("https://app.asana.com/0/1/3");
    expect(store.get()).toMatchObject({ title: "", slotId: null });
  });

  it("clamps, rounds and stores a width; a failed write keeps it in memory", () => {
    const storage = memoryStorage();
    const store = new AsanaPaneStore(storage);
    store.setWidth(712.3);
    expect(store.get().width).toBe(600);
    expect(storage.data[PANE_WIDTH_KEY]).toBe("600");
    store.setWidth(420.6);
    expect(storage.data[PANE_WIDTH_KEY]).toBe("421");

    const failing = new AsanaPaneStore({
      get: () => null,
      set: () => {
        throw new Error("full");
      },
    });
    failing.setWidth(500);
    expect(failing.get().width).toBe(500);
  });

  it("stops calling a listener once it is removed", () => {
    const store = new AsanaPaneStore(memoryStorage());
    let calls = 0;
    const off = store.subscribe(() => calls++);
    store.open("https://app.asana.com/0/0/1");
    off();
    store.close();
    expect(calls).toBe(1);
  });
});

describe("Asana task links", () => {
  it.each([
    ["https://app.asana.com/0/0/1234567/f", "1234567"],
    ["https://app.asana.com/0/987654/1234567", "1234567"],
    ["https://app.asana.com/0/987654/1234567/f", "1234567"],
    ["https://app.asana.com/1/55/project/66/task/1209876543", "1209876543"],
    ["https://app.asana.com/task/123456/task/999999", "123456"],
    ["https://app.asana.com//0//42//7654321", "7654321"],
    ["https://app.asana.com/0/0/12345/f", null],
    ["https://app.asana.com/0/0/12345a6/f", null],
    ["https://app.asana.com/1/0/1234567", null],
    ["https://app.asana.com/home", null],
    ["https://app.asana.com/task", null],
    ["not a url", null],
  ])("%s gives %j", (url, gid) => {
    expect(asanaGidFromUrl(url)).toBe(gid);
  });

  it("builds a task link that reads back as its gid", () => {
    expect(asanaTaskUrl("1209876543")).toBe("https://app.asana.com/0/0/1209876543/f");
    expect(asanaGidFromUrl(asanaTaskUrl("1209876543"))).toBe("1209876543");
  });
});
