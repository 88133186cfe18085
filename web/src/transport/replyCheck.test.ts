import { describe, expect, it } from "vitest";
import { checkReply, flag, list, nullable, number, object, oneOf, optional, text, tuple, type Shape } from "./replyCheck";

const person = object({
  name: text,
  age: optional(number),
  admin: flag,
  anchors: list(tuple(number, number)),
  kind: oneOf("staff", "guest"),
  lead: nullable(text),
});
const team = object({ people: list(person) });
const fits = { name: "Ana", admin: false, anchors: [[0, 1]], kind: "staff", lead: null };

describe("checkReply", () => {
  it.each<[string, Shape<unknown>, unknown, string]>([
    ["a text", text, 3, "cmd: the reply is not a text"],
    ["a number", number, "3", "cmd: the reply is not a number"],
    ["a finite number", number, Number.NaN, "cmd: the reply is not a number"],
    ["true or false", flag, 0, "cmd: the reply is not true or false"],
    ["a list", list(text), {}, "cmd: the reply is not a list"],
    ["an object, not null", person, null, "cmd: the reply is not an object"],
    ["an object, not a list", person, [], "cmd: the reply is not an object"],
    ["a required key", person, { ...fits, name: undefined }, "cmd: name is missing"],
    ["an optional key's form", person, { ...fits, age: "9" }, "cmd: age is not a number"],
    ["a named text", person, { ...fits, kind: "boss" }, "cmd: kind is not one of staff, guest"],
    ["a pair's length", person, { ...fits, anchors: [[0, 1, 2]] }, "cmd: anchors[0] is not a list of 2"],
    ["a pair's item", person, { ...fits, anchors: [[0, 1], [0, "1"]] }, "cmd: anchors[1][1] is not a number"],
    ["a nullable's form", person, { ...fits, lead: 7 }, "cmd: lead is not a text"],
    ["the path through lists and objects", team, { people: [fits, fits, { ...fits, admin: "no" }] }, "cmd: people[2].admin is not true or false"],
  ])("names what is wrong: %s", (_case, shape, value, message) => {
    expect(() => checkReply("cmd", shape, value)).toThrow(message);
    // Thrown as a text, as every failed command is.
    let thrown: unknown;
    try {
      checkReply("cmd", shape, value);
    } catch (reason) {
      thrown = reason;
    }
    expect(thrown).toBe(message);
  });

  it("returns the very value it was given when it fits, extra keys and absent optional keys included", () => {
    const value = { people: [fits, { ...fits, age: 40, extra: "kept" }] };
    expect(checkReply("cmd", team, value)).toBe(value);
    expect(checkReply("cmd", nullable(team), null)).toBeNull();
  });

  it("passes an error that is not a misfit through unchanged", () => {
    const broken: Shape<never> = () => {
      throw new RangeError("deep");
    };
    expect(() => checkReply("cmd", list(broken), [1])).toThrow(RangeError);
  });
});
