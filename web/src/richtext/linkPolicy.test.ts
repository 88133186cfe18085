import { describe, expect, it } from "vitest";
import { isAsanaAppUrl } from "./linkPolicy";

describe("isAsanaAppUrl", () => {
  it.each([
    ["https://app.asana.com/0/0/123/f", true],
    ["HTTPS://APP.ASANA.COM/0/1", true],
    ["http://app.asana.com/0/1", false],
    ["https://x.app.asana.com/0/1", false],
    ["https://asana.com/", false],
    ["https://app.asana.com.evil.example/", false],
    ["not a url", false],
  ])("%s -> %s", (url, expected) => {
    expect(isAsanaAppUrl(url)).toBe(expected);
  });
});
