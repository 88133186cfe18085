// The working-on-it question on the real service, with the page's clock in
// the test's hand: five minutes with one's own pending slot open ask "Are
// you working on …?", "Yes" starts the slot, and "No" is never asked again
// for that slot while the screen stays.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { openBrowser, SERVICE_URL, settled, testNow } from "./support/browser.mjs";
import { waitForTimeline } from "./support/screens.mjs";
import { createSlotFor, PERSON_IDS, serviceSession, startOf, zonedNow } from "./support/service.mjs";
import { bar, nextFrames, panTo, popover, waitForStored } from "./support/timeline.mjs";

const ANA = PERSON_IDS.Ana;
const question = (page) => page.locator("[data-popup]").filter({ hasText: "Are you working on" });

describe("working-on-it question", () => {
  let browser;
  let svc;
  let zone;
  // The tasks the tests make, taken away again: a started task of Ana's
  // would change where her next started work goes.
  const made = [];
  before(async () => {
    browser = await openBrowser();
    svc = await serviceSession("Ana");
    zone = await svc.zone();
    await svc.setShowHours(true);
  });
  after(async () => {
    for (const id of made) await svc.invoke("delete_task", { slotId: id }).catch(() => {});
    await svc?.setShowHours(false);
    await browser?.close();
  });

  /** Ana's timeline on a page whose clock the test moves, with the slot's details open. */
  async function openWithClock(slot) {
    const { page, record } = await browser.freshPage();
    page.setDefaultTimeout(10_000);
    // Run on from the file's instant, so that the page and the service agree on the day.
    await page.clock.install({ time: testNow() });
    await page.evaluate((token) => localStorage.setItem("tidemarrow.sessionToken", token), svc.token);
    await page.goto(SERVICE_URL);
    await waitForTimeline(page);
    await page.locator("[data-slot-bar]").first().waitFor();
    await panTo(page, await svc.timeline(), startOf(slot));
    await bar(page, slot.id).click();
    await popover(page).waitFor();
    return { page, record };
  }

  test('five attentive minutes on one\'s own pending slot ask, and "Yes" starts it from when it was opened', async () => {
    const slot = await createSlotFor(svc, zone, ANA, "Prompt watched task");
    made.push(slot.id);
    const { page, record } = await openWithClock(slot);
    const sent = [];
    page.on("request", (request) => {
      if (new URL(request.url()).pathname === "/api/invoke/start_slot_from") sent.push(JSON.parse(request.postData()));
    });

    // Leaving the slot throws the attention away: four minutes, closed, opened again.
    await page.clock.fastForward("04:00");
    await nextFrames(page);
    await page.keyboard.press("Escape");
    await popover(page).waitFor({ state: "detached" });
    const reopenedAt = await page.evaluate(() => Date.now());
    await bar(page, slot.id).click();
    await popover(page).waitFor();
    await page.clock.fastForward("04:00");
    await nextFrames(page);
    assert.equal(await question(page).count(), 0, "not before five minutes on the slot since it was opened again");
    await page.clock.fastForward("01:05");
    await question(page).waitFor();
    assert.match(await question(page).innerText(), /Are you working on Prompt watched task\?/);
    assert.match(await question(page).innerText(), /Yes starts it from when you opened it\./);

    await question(page).getByRole("button", { name: "Yes" }).click();
    await question(page).waitFor({ state: "detached" });
    await waitForStored(svc, (s) => s.slots.find((x) => x.id === slot.id)?.status === "started", { what: "the started slot" });
    // The moment sent is when the slot came into view, in zoned ms, not the answer's.
    assert.equal(sent.length, 1);
    assert.equal(sent[0].slotId, slot.id);
    assert.ok(Number.isInteger(sent[0].atMs));
    assert.ok(Math.abs(sent[0].atMs - zonedNow(zone, reopenedAt)) < 2_000, `atMs ${sent[0].atMs} vs opened ${zonedNow(zone, reopenedAt)}`);
    await settled(page);
    assert.deepEqual(record.pageErrors, []);
  });

  test('after "No" the same slot is not asked about again', async () => {
    const slot = await createSlotFor(svc, zone, ANA, "Prompt declined task");
    made.push(slot.id);
    const { page, record } = await openWithClock(slot);
    await page.clock.fastForward("05:05");
    await question(page).waitFor();
    await question(page).getByRole("button", { name: "No" }).click();
    await question(page).waitFor({ state: "detached" });

    // Closed and opened again: the watch would start afresh, but it was answered.
    await page.keyboard.press("Escape");
    await popover(page).waitFor({ state: "detached" });
    await bar(page, slot.id).click();
    await popover(page).waitFor();
    await page.clock.fastForward("06:00");
    await page.clock.fastForward("00:05");
    await nextFrames(page);
    assert.equal(await question(page).count(), 0);
    assert.equal((await svc.slot(slot.id)).status, "pending");
    await settled(page);
    assert.deepEqual(record.pageErrors, []);
  });
});
