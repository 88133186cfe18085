import { describe, expect, it } from "vitest";
import { migrateStorageKeys } from "./storageMigration";

function memoryStorage(entries: Record<string, string>): Storage {
  const map = new Map(Object.entries(entries));
  return {
    get length() {
      return map.size;
    },
    key: (i: number) => [...map.keys()][i] ?? null,
    getItem: (k: string) => map.get(k) ?? null,
    setItem: (k: string, v: string) => void map.set(k, v),
    removeItem: (k: string) => void map.delete(k),
    clear: () => map.clear(),
  };
}

const contents = (s: Storage) => Object.fromEntries(Array.from({ length: s.length }, (_, i) => [s.key(i)!, s.getItem(s.key(i)!)]));

describe("migrateStorageKeys", () => {
  it("moves legacy keys, the current key's value winning, and leaves other prefixes alone", () => {
    const s = memoryStorage({
      "quenvoral.theme": "light",
      "skerrymont.timeZone": "Europe/Kyiv",
      "tidemarrow.timeZone": "Asia/Tokyo",
      "qv-collapsed:anyone": "[]",
    });
    migrateStorageKeys(s);
    expect(contents(s)).toEqual({
      "tidemarrow.timeZone": "Asia/Tokyo",
      "qv-collapsed:anyone": "[]",
      "tidemarrow.theme": "light",
    });
  });

  it("gives up silently when storage throws", () => {
    const broken = { get length(): number { throw new Error("denied"); } } as unknown as Storage;
    expect(() => migrateStorageKeys(broken)).not.toThrow();
  });
});
