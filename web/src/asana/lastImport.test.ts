import { describe, expect, it } from "vitest";
import { LAST_IMPORT_KEY, mergedPeople, parseLastImport, readLastImport, rememberImport } from "./lastImport";

const A = { gid: "a", name: "Ana" };
const B = { gid: "b", name: "Bo" };

describe("parseLastImport", () => {
  it.each([
    ["missing", null, null],
    ["not JSON", "{workspace", null],
    ["a list", '["w"]', null],
    ["JSON null", "null", null],
    ["no workspace", '{"people":[]}', null],
    ["a number workspace", '{"workspace":12,"people":[]}', null],
    ["people not a list", '{"workspace":"w","people":"Ana"}', { workspace: "w" }],
    ["no people", '{"workspace":"w"}', { workspace: "w" }],
    ["an empty workspace is still a text", '{"workspace":"","people":[]}', { workspace: "", people: [] }],
    [
      "entries that are not people are dropped",
      '{"workspace":"w","people":[{"gid":"a","name":"Ana"},{"gid":3},null,"x",{"gid":"b","name":"Bo","extra":1}]}',
      { workspace: "w", people: [A, B] },
    ],
  ])("%s", (_case, text, expected) => {
    expect(parseLastImport(text)).toEqual(expected);
  });
});

describe("mergedPeople", () => {
  it.each([
    ["A then B holds both", [A], [B], [A, B]],
    ["A again keeps its place and takes the new name", [A, B], [{ gid: "a", name: "Ana R" }], [{ gid: "a", name: "Ana R" }, B]],
    ["into nothing", [], [B, A], [B, A]],
  ])("%s", (_case, earlier, imported, expected) => {
    expect(mergedPeople(earlier, imported)).toEqual(expected);
  });

  it("leaves its inputs alone", () => {
    const earlier = [A];
    mergedPeople(earlier, [{ gid: "a", name: "X" }]);
    expect(earlier).toEqual([A]);
  });
});

function memoryStorage() {
  const values = new Map<string, string>();
  return { values, get: (k: string) => values.get(k) ?? null, set: (k: string, v: string) => void values.set(k, v) };
}

describe("rememberImport", () => {
  it("adds to what was remembered and switches the workspace", () => {
    const storage = memoryStorage();
    rememberImport("w1", [A], storage);
    rememberImport("w2", [B], storage);
    expect(readLastImport(storage)).toEqual({ workspace: "w2", people: [A, B] });
  });

  it("starts afresh over an unreadable value", () => {
    const storage = memoryStorage();
    storage.set(LAST_IMPORT_KEY, "garbage");
    rememberImport("w", [B], storage);
    expect(JSON.parse(storage.values.get(LAST_IMPORT_KEY)!)).toEqual({ workspace: "w", people: [B] });
  });
});
