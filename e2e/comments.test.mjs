// Comments in a slot's details against the real service: a stored body with
// hostile markup shows only its safe text and web link, and a comment typed
// in the page stays the text that was typed, its web address a link.

import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import { settled } from "./support/browser.mjs";
import { PERSON_IDS } from "./support/service.mjs";
import { anaTimelineSuite, bar, popover, showSlot, waitForStored } from "./support/timeline.mjs";

const ANA = PERSON_IDS.Ana;
const NOTES = "https://example.com/notes?a=1&b=2";

// Every way the body below could run script sets this flag.
const HOSTILE_BODY =
  `<p>Plain words <img src=x onerror="window.__e2ePwned='img'">` +
  `<a href="javascript:window.__e2ePwned='link'">a script link</a> and ` +
  `<a href="${NOTES.replace("&", "&amp;")}" onclick="window.__e2ePwned='click'">the notes</a></p>` +
  `<script>window.__e2ePwned='script'</script><svg onload="window.__e2ePwned='svg'"></svg>`;

describe("comments in the slot details", () => {
  // The slots a test makes go again after it: the other files plan in Ana's free gaps too.
  const session = anaTimelineSuite();
  let svc;
  let page;
  let record;
  before(() => ({ svc, page, record } = session));
  const { newSlot: newSlotOfAna } = session;

  async function openDetails(slot) {
    await showSlot(page, svc, slot);
    await bar(page, slot.id).click();
    const card = popover(page);
    await card.waitFor();
    return card;
  }

  /**
   * What a drawn comment's body holds (the part under its author line): its
   * text, its links and any element or attribute that could run script.
   */
  const inspect = (comment) =>
    comment.evaluate((item) => {
      const el = item.querySelector(":scope > :not([data-comment-head])");
      const all = [...el.querySelectorAll("*")];
      return {
        text: el.textContent,
        links: [...el.querySelectorAll("a")].map((a) => ({
          text: a.textContent,
          href: a.getAttribute("href"),
          target: a.getAttribute("target"),
          rel: a.getAttribute("rel"),
        })),
        risky: all
          .filter((x) => ["IMG", "SCRIPT", "SVG", "IFRAME", "OBJECT", "EMBED"].includes(x.tagName.toUpperCase()) ||
            [...x.attributes].some((a) => /^on/i.test(a.name) || /^\s*javascript:/i.test(a.value)))
          .map((x) => x.outerHTML),
      };
    });

  test("a stored body with an onerror image and a javascript: link shows only safe text and a new-tab https link", async () => {
    const slot = await newSlotOfAna("Read the comments");
    await svc.invoke("add_comment", { slotId: slot.id, body: HOSTILE_BODY, authorId: ANA });

    const card = await openDetails(slot);
    const comment = card.locator("[data-comment-id]");
    await comment.waitFor();
    assert.equal(await comment.count(), 1);
    const seen = await inspect(comment);

    assert.deepEqual(seen.risky, [], "no image, script, svg, handler or javascript: address");
    assert.match(seen.text, /Plain words/);
    assert.match(seen.text, /a script link and the notes/);
    assert.deepEqual(seen.links, [
      { text: "a script link", href: null, target: null, rel: null },
      { text: "the notes", href: NOTES, target: "_blank", rel: "noreferrer" },
    ]);

    // The bare link goes nowhere when clicked, and nothing ever ran.
    const url = page.url();
    await comment.getByText("a script link").click();
    await settled(page);
    assert.equal(page.url(), url);
    assert.equal(await page.evaluate(() => window.__e2ePwned ?? null), null, "no script of the body ran");
    assert.deepEqual(record.pageErrors, []);
  });

  test("a typed comment keeps its angle brackets as text and links its web address in a new tab", async () => {
    const slot = await newSlotOfAna("Talk about it");
    const card = await openDetails(slot);
    assert.ok(await card.getByText("No comments yet").isVisible());

    const typed = "See <img src=x onerror=window.__e2ePwned='typed'> & https://example.com/plan then reply";
    const field = card.getByRole("textbox", { name: "Your comment" });
    await field.click();
    await page.keyboard.type(typed);
    await card.getByRole("button", { name: "Send" }).dispatchEvent("mousedown");

    const comment = card.locator("[data-comment-id]");
    await comment.waitFor();
    const stored = await waitForStored(svc, (t) => t.comments.some((c) => c.slotId === slot.id), { what: "the comment" });
    assert.equal(stored.comments.filter((c) => c.slotId === slot.id).length, 1);
    assert.equal(await field.innerText(), "", "the field empties once the comment is sent");

    const seen = await inspect(comment);
    assert.deepEqual(seen.risky, []);
    assert.equal(seen.text, typed, "the comment reads as it was typed");
    assert.deepEqual(seen.links, [{ text: "https://example.com/plan", href: "https://example.com/plan", target: "_blank", rel: "noreferrer" }]);

    // The same after a reload, from what the service keeps.
    const again = await openDetails(slot);
    const kept = await inspect(again.locator("[data-comment-id]"));
    assert.equal(kept.text, typed);
    assert.deepEqual(kept.risky, []);
    await settled(page);
    assert.equal(await page.evaluate(() => window.__e2ePwned ?? null), null);
    assert.deepEqual(record.pageErrors, []);
  });
});
