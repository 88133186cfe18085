import { describe, expect, it } from "vitest";
import { linkifyText } from "./linkify";

describe("linkifyText", () => {
  it.each([
    ["a link ends at the blank and the words after stay text", "see https://a.example/x?y=1 and more", [
      { text: "see " },
      { text: "https://a.example/x?y=1", href: "https://a.example/x?y=1" },
      { text: " and more" },
    ]],
    ["a word that merely begins with http is no link", "httpbin and http:/x are words", [{ text: "httpbin and http:/x are words" }]],
    ["javascript: is never a link", "javascript:alert(1)", [{ text: "javascript:alert(1)" }]],
    ["two links in a row", "http://a http://b", [
      { text: "http://a", href: "http://a" },
      { text: " " },
      { text: "http://b", href: "http://b" },
    ]],
    ["markup-looking text stays text", "<b>x</b>", [{ text: "<b>x</b>" }]],
  ])("%s", (_n, input, expected) => {
    expect(linkifyText(input)).toEqual(expected);
  });
});
