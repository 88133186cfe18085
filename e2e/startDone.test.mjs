// Starting a task and marking it done from its details, on the real service:
// "Start" lays the task from now, wherever that is on screen, and its card
// never stays behind pointing at nothing; "Mark as done" within the first
// quarter hour of work stores that quarter hour from the start, not the
// planned length laid before the work began.
//
// Ana signs in with hours shown (a day across the track).

import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import { settled } from "./support/browser.mjs";
import { createSlotFor, DAY_MS, HOUR_MS, PERSON_IDS, startOf, zonedNow } from "./support/service.mjs";
import { anaTimelineSuite, bar, popover, showSlot as showSlotIn, trackBox, waitForStored } from "./support/timeline.mjs";

const ANA = PERSON_IDS.Ana;
const QUARTER = 15 * 60_000;

describe("start and done from the details", () => {
  const session = anaTimelineSuite();
  let svc, zone, page, record;
  before(() => ({ svc, zone, page, record } = session));
  const { made } = session;

  /** The card is gone, or it stands over its bar, which shows in the track. */
  async function cardKeepsToItsBar(slotId) {
    // The card may close between two reads (a step that lays the bar away
    // closes it): a card gone at any read is as good as one never shown.
    const gone = async () => (await popover(page).count()) === 0;
    if (await gone()) return;
    const card = await popover(page).boundingBox({ timeout: 1_000 }).catch(() => null);
    if (card == null && (await gone())) return;
    const box = await bar(page, slotId).boundingBox();
    if (await gone()) return;
    assert.ok(card, "an open card has a place on the page");
    assert.ok(box, "a card is shown only for a bar on screen");
    const track = await trackBox(page);
    const middle = box.x + box.width / 2;
    assert.ok(box.x + box.width > track.x && box.x < track.x + track.width, "the bar shows in the track");
    assert.ok(middle >= card.x && middle <= card.x + card.width, `the card (${card.x}..${card.x + card.width}) stands over its bar (${middle})`);
  }

  test("Start lays the task from now and its card goes with it; done at once stores the first quarter hour", async () => {
    const slot = await createSlotFor(svc, zone, ANA, "Finish me", 2 * HOUR_MS);
    made.push(slot.id);
    await showSlotIn(page, svc, slot);
    await bar(page, slot.id).click();
    await popover(page).waitFor();

    const pressed = zonedNow(zone);
    await popover(page).getByRole("button", { name: "Start", exact: true }).click();
    const started = (
      await waitForStored(svc, (s) => s.slots.some((x) => x.id === slot.id && x.status === "started"), { what: "the start" })
    ).slots.find((x) => x.id === slot.id);
    // Work starts now: the task leaves its later day for today, from the quarter hour begun.
    assert.ok(startOf(started) >= Math.floor(pressed / QUARTER) * QUARTER - QUARTER, "laid from now");
    // Pressed after the day's working hours, the work begins with the next
    // working time, which may be where the task already stood.
    const laidToday = Math.floor(startOf(started) / DAY_MS) === Math.floor(pressed / DAY_MS);
    if (laidToday) assert.ok(startOf(started) < startOf(slot), "brought forward from its later day");
    else assert.ok(startOf(started) <= startOf(slot), "never put later than it stood");
    await settled(page);
    await cardKeepsToItsBar(slot.id);

    await showSlotIn(page, svc, started);
    await bar(page, slot.id).click();
    await popover(page).waitFor();
    await cardKeepsToItsBar(slot.id);
    await popover(page).getByRole("button", { name: "Mark as done" }).click();
    const done = (
      await waitForStored(svc, (s) => s.slots.some((x) => x.id === slot.id && x.status === "done"), { what: "the completion" })
    ).slots.find((x) => x.id === slot.id);
    assert.deepEqual(
      { start: done.startAt, length: done.durationMs },
      { start: started.startAt, length: QUARTER },
      "the quarter hour worked, from the start",
    );
    assert.deepEqual(record.pageErrors, []);
  });
});
