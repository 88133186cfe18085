// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { HtmlSanitizer, htmlToPlainText } from "./htmlSanitizer";

describe("HtmlSanitizer against attack strings", () => {
  it.each([
    ["a script keeps its text and loses the element", "<p>hi<script>alert(1)</script></p>", "<p>hialert(1)</p>"],
    ["a style element keeps its text as plain text", "<p>ok<style>p{color:red}</style></p>", "<p>okp{color:red}</p>"],
    ["event handlers go", '<b onclick="alert(1)" onmouseover="x()">bold</b>', "<b>bold</b>"],
    ["an image with onerror goes whole", '<img src=x onerror="alert(1)">after', "after"],
    ["a javascript: link keeps no address", '<a href="javascript:alert(1)">x</a>', "<a>x</a>"],
    ["a javascript: link with blanks and case keeps no address", '<a href="  JaVaScRiPt:alert(1)">x</a>', "<a>x</a>"],
    ["an entity-encoded javascript: link keeps no address", '<a href="&#106;avascript:alert(1)">x</a>', "<a>x</a>"],
    ["a data: URL keeps no address", '<a href="data:text/html;base64,PHNjcmlwdD4=">x</a>', "<a>x</a>"],
    ["a relative link keeps no address", '<a href="/admin">x</a>', "<a>x</a>"],
    ["nested forms and inputs leave only their text", '<form><form action="//evil"><input onfocus="x()" autofocus>t</form></form>', "t"],
    ["style attributes and expression() go", '<p style="width:expression(alert(1))">a</p><div style="background:url(javascript:x)">b</div>', "<p>a</p><div>b</div>"],
    ["an svg with a script leaves its text and a plain web link", "<svg><script>alert(1)</script><a href='javascript:x'>s</a></svg>", "alert(1)<a>s</a>"],
    ["an iframe with srcdoc goes", '<iframe srcdoc="<script>alert(1)</script>"></iframe>z', "z"],
    ["comments go", "a<!-- <script>x</script> -->b", "ab"],
    ["a noscript trick cannot smuggle markup", '<noscript><p title="</noscript><img src=x onerror=alert(1)>">', "<p></p>"],
  ])("%s", (_n, input, expected) => {
    const out = HtmlSanitizer(input);
    expect(out).toBe(expected);
    expect(out).not.toMatch(/<(script|img|iframe|form|svg|style)|on\w+=|javascript:/i);
  });
});

describe("HtmlSanitizer keeps the safe list", () => {
  it.each([
    ["http and https links with target and rel", '<a href="HTTPS://Example.com/x?a=1&amp;b=2" title="t">x</a>', '<a href="HTTPS://Example.com/x?a=1&amp;b=2" target="_blank" rel="noreferrer">x</a>'],
    ["a mail link keeps no address", '<a href="mailto:me@example.com">m</a>', "<a>m</a>"],
    ["lists, breaks and blocks", "<ul><li>a<br></li></ul><ol><li>b</li></ol><div><p>c</p></div>", "<ul><li>a<br></li></ul><ol><li>b</li></ol><div><p>c</p></div>"],
    ["bold, strong, underline and strike", "<b>1</b><strong>2</strong><u>3</u><s>4</s>", "<b>1</b><strong>2</strong><u>3</u><s>4</s>"],
    ["other formatting loses its markup, not its words", "<i>it</i><strike>old</strike><span class='x'>s</span>", "itolds"],
    ["text with angle brackets stays escaped", "1 &lt; 2 &amp;&amp; 3 &gt; 2", "1 &lt; 2 &amp;&amp; 3 &gt; 2"],
  ])("%s", (_n, input, expected) => {
    expect(HtmlSanitizer(input)).toBe(expected);
  });

  it("an attribute value cannot break out of its quotes", () => {
    const href = `https://x/"><script>alert(1)</script>`;
    const out = HtmlSanitizer(`<a href='${href}'>y</a>`);
    const box = document.createElement("div");
    box.innerHTML = out;
    expect(box.querySelectorAll("script")).toHaveLength(0);
    expect(box.querySelector("a")?.getAttribute("href")).toBe(href);
    expect(box.textContent).toBe("y");
  });
});

describe("htmlToPlainText", () => {
  it("tells an empty rich text from a real one", () => {
    expect(htmlToPlainText("<p> <br></p>")).toBe("");
    expect(htmlToPlainText("<p>a <b>b</b></p>")).toBe("a b");
  });
});
