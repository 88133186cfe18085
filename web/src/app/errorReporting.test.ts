import { describe, expect, it } from "vitest";
import { textOfValue } from "./errorReporting";

describe("textOfValue", () => {
  it("writes errors with name, message and stack, strings as they are, the rest as JSON", () => {
    const e = new TypeError("bad");
    e.stack = "at x";
    expect(textOfValue(e)).toBe("TypeError: bad\nat x");
    expect(textOfValue("plain")).toBe("plain");
    expect(textOfValue({ a: 1 })).toBe('{"a":1}');
    expect(textOfValue(undefined)).toBe("undefined");
  });
});
