// Signing in for real, staying signed in across a reload, and a stored token
// the service does not know.

import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { after, before, beforeEach, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { openBrowser, SEEDED_PEOPLE, SERVICE_URL, settled } from "./support/browser.mjs";
import { rowNames, sessionToken, signIn, signInScreen, waitForTimeline } from "./support/screens.mjs";

const ARTIFACTS = path.join(path.dirname(fileURLToPath(import.meta.url)), "artifacts");

/** The signed-in timeline as a person sees it: everyone, the ruler, the now marker. */
async function assertTimelineShown(page) {
  const tl = await waitForTimeline(page);
  assert.deepEqual(await rowNames(tl), SEEDED_PEOPLE, "the seeded people, in their order");

  await tl.ruler.waitFor({ state: "visible" });
  const labels = await tl.rulerLabels.allInnerTexts();
  assert.ok(labels.length >= 3, `day labels on the ruler, got ${JSON.stringify(labels)}`);

  await tl.nowPointer.waitFor({ state: "visible" });
  const pointerLoaded = await tl.nowPointer.evaluate((img) => img.complete && img.naturalWidth > 0);
  assert.ok(pointerLoaded, "the now marker's pointer image loaded");
  const markerLabel = await tl.nowPointer.locator("xpath=../..").locator(".timeline-date-label").innerText();
  assert.match(markerLabel, /^[A-Z]{3} \d{1,2}$/, "the now marker names today");
  return tl;
}

describe("session", () => {
  let browser;
  let page;
  let record;
  before(async () => {
    browser = await openBrowser();
  });
  after(async () => {
    await browser?.close();
  });
  beforeEach(async () => {
    ({ page, record } = await browser.freshPage());
  });

  test("a correct sign-in opens the timeline, and a reload keeps it", async () => {
    await page.goto(SERVICE_URL);
    await signIn(page, "Ana");
    await assertTimelineShown(page);
    const token = await sessionToken(page);
    assert.ok(token, "the session token is kept in local storage");

    await page.reload();
    await assertTimelineShown(page);
    assert.equal(await signInScreen(page).card.count(), 0, "no sign-in screen after the reload");
    assert.equal(await sessionToken(page), token);
    await settled(page);
    assert.deepEqual(record.pageErrors, []);
  });

  test("a stored token the service does not know shows the sign-in screen without a reload loop", async () => {
    await page.goto(SERVICE_URL);
    await page.evaluate(() => localStorage.setItem("tidemarrow.sessionToken", "bogus-token-0000"));
    record.navigations = 0;

    await page.reload();
    const form = signInScreen(page);
    await form.title.waitFor();
    await settled(page);
    assert.equal(record.navigations, 1, "only the reload itself navigated");

    // The way back in still works and replaces the stale token.
    await signIn(page, "Bruno");
    await waitForTimeline(page);
    const token = await sessionToken(page);
    assert.ok(token && token !== "bogus-token-0000", "a fresh token replaced the stale one");
    await settled(page);
    assert.equal(record.navigations, 1);
    assert.deepEqual(record.pageErrors, []);
  });

  test("a screenshot of the signed-in timeline", async () => {
    await page.goto(SERVICE_URL);
    await signIn(page, "Ana");
    await assertTimelineShown(page);
    await settled(page);
    await page.evaluate(() => document.fonts.ready);
    await mkdir(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: path.join(ARTIFACTS, "timeline.png") });
    if (record.failedRequests.length > 0) {
      console.log(`# failed requests while showing the timeline: ${record.failedRequests.join(", ")}`);
    }
  });
});
