// The header bar on the real service: the task search dims the bars of other
// tasks, and the updates bell counts the unread feed items, brings a task
// into view, marks and deletes items. Feed items are made as another person
// would make them, through the command service.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { settled } from "./support/browser.mjs";
import { createSlotFor, endOf, firstFreeGapAfter, HOUR_MS, PERSON_IDS, serviceSession, startOf, zonedNow } from "./support/service.mjs";
import { anaTimeline, bar, nextFrames, reloadAt, trackBox, untilStill } from "./support/timeline.mjs";

const ANA = PERSON_IDS.Ana;
const BRUNO = PERSON_IDS.Bruno;

const opacityOf = (locator) => locator.evaluate((el) => Number(getComputedStyle(el).opacity));
const bell = (page) => page.locator('[data-icon="updates-bell"]');
const panel = (page) => page.getByRole("dialog", { name: "Updates" });
const entry = (page, id) => panel(page).locator(`[data-update-id="${id}"]`);

/** A late task of Bruno's (its deadline an hour before its end) and the feed item Bruno's record makes of it. */
async function lateTaskOfBruno(bruno, zone, title, made) {
  const slot = await createSlotFor(bruno, zone, BRUNO, title);
  made.push([bruno, slot.id]);
  const deadlineAt = new Date(endOf(slot) - HOUR_MS).toISOString();
  await bruno.invoke("update_slot", { slotId: slot.id, patch: { deadlineAt } });
  await bruno.invoke("record_deadline_issues", { keys: [slot.id] });
  return slot;
}

/** Whether any of the slot's bar lies within the track's visible stretch. */
async function onTrack(page, slotId, track) {
  if ((await bar(page, slotId).count()) === 0) return false;
  const box = await bar(page, slotId).boundingBox();
  return box != null && box.x < track.x + track.width && box.x + box.width > track.x;
}

async function feedOf(ana) {
  return ana.invoke("list_updates", { viewerId: ANA });
}

describe("header bar", () => {
  const session = anaTimeline();
  let svc;
  let zone;
  let page;
  let record;
  let bruno;
  // The tasks the tests make, each with the session that made it, taken away again.
  const made = [];
  before(async () => {
    await session.open();
    ({ svc, zone, page, record } = session);
    bruno = await serviceSession("Bruno");
  });
  after(async () => {
    for (const [who, id] of made) await who.invoke("delete_task", { slotId: id }).catch(() => {});
    await session.close();
    assert.deepEqual(record?.pageErrors ?? [], []);
  });

  /** A pending two-hour task of Ana's from `startMs`. */
  async function anaTaskAt(title, startMs) {
    const known = new Set((await svc.timeline()).slots.map((s) => s.id));
    const answer = await svc.invoke("create_slot", {
      assigneeId: ANA,
      partial: { status: "pending", title, durationMs: 2 * HOUR_MS },
      rowId: `row-${ANA}`,
      nowMs: zonedNow(zone),
      skipHolidays: false,
      startMs,
    });
    return answer.slots.find((s) => !known.has(s.id) && s.partOf === "");
  }

  test("the search dims the bars of other tasks to 0.3 and Escape clears it", async () => {
    // Side by side in one free stretch, so that both show in the view: two
    // gaps apart they may lie a weekend away from each other.
    const [gapStart] = firstFreeGapAfter(await svc.timeline(), ANA, zonedNow(zone), 4 * HOUR_MS);
    const found = await anaTaskAt("Searchable kiwi report", gapStart);
    const other = await anaTaskAt("Plain other work", gapStart + 2 * HOUR_MS);
    made.push([svc, found.id], [svc, other.id]);
    await reloadAt(page, svc, startOf(found));
    await bar(page, other.id).waitFor();
    const search = page.getByRole("textbox", { name: "Search tasks" });

    await search.fill("KIWI");
    // Dimmed, and the fade to it over (a CSS transition is an animation of the bar's until it ends).
    await page.waitForFunction((id) => {
      const el = document.querySelector(`[data-slot-id="${id}"]`);
      return el?.hasAttribute("data-dimmed") && el.getAnimations().length === 0;
    }, other.id);
    assert.equal(await opacityOf(bar(page, other.id)), 0.3);
    assert.equal(await opacityOf(bar(page, found.id)), 1, "the matching bar keeps its look");

    await search.press("Escape");
    assert.equal(await search.inputValue(), "");
    assert.equal(await search.evaluate((el) => el === document.activeElement), false, "Escape leaves the box");
    // Undimmed, after the fade back.
    await page.waitForFunction((id) => getComputedStyle(document.querySelector(`[data-slot-id="${id}"]`)).opacity === "1", other.id);

    // The clear button empties the text too.
    await search.fill("kiwi");
    await page.getByRole("button", { name: "Clear search" }).click();
    assert.equal(await search.inputValue(), "");
  });

  test("the bell counts the unread items and locating one brings its task into view and marks it read", async () => {
    const late = await lateTaskOfBruno(bruno, zone, "Bell located task", made);
    const feed = await feedOf(svc);
    const item = feed.find((i) => i.task.slotId === late.id);
    assert.ok(item, "Bruno's record made a feed item Ana sees");
    const unread = feed.filter((i) => !i.read).length;

    // Today in view: the late task lies on a later day, off the track.
    await page.reload();
    await bell(page).waitFor();
    await page.waitForFunction((n) => document.querySelector('[data-icon="updates-bell"]')?.getAttribute("aria-label") === `Updates, ${n} new`, unread);
    const badge = await bell(page).locator("[data-bell-badge]").innerText();
    assert.equal(badge, unread > 99 ? "99+" : String(unread));
    const track = await trackBox(page);
    assert.equal(await onTrack(page, late.id, track), false, "the late task is off the track before locating");

    await bell(page).click();
    const row = entry(page, item.id);
    await row.waitFor();
    assert.match(await row.innerText(), /Deadline Issue/i);
    assert.equal(await row.getByRole("img", { name: "New" }).count(), 1);
    await row.getByRole("link", { name: "Bell located task" }).click();

    // The task is in the spotlight: the other bars dim for a while, not it.
    await page.waitForFunction(() => document.querySelector("[data-slot-bar][data-dimmed]") != null);
    assert.equal(await bar(page, late.id).getAttribute("data-dimmed"), null);

    // The view moves so that the task's middle lies at the track's centre.
    await bar(page, late.id).waitFor();
    await untilStill(page, `[data-slot-bar][data-slot-id="${late.id}"]`);
    const box = await bar(page, late.id).boundingBox();
    assert.ok(Math.abs(box.x + box.width / 2 - (track.x + track.width / 2)) < 4, `bar centre ${box.x + box.width / 2} vs track centre ${track.x + track.width / 2}`);
    assert.equal(await row.getByRole("img", { name: "New" }).count(), 0, "the item reads as read at once");
    assert.equal(await bell(page).getAttribute("aria-label"), unread - 1 > 0 ? `Updates, ${unread - 1} new` : "Updates");
    await waitForStoredFeed(svc, (list) => list.find((i) => i.id === item.id)?.read === true, "the read mark");

    // Escape closes the panel.
    await page.keyboard.press("Escape");
    await panel(page).waitFor({ state: "detached" });
    await settled(page);
  });

  test("an item whose task is gone says so, and deleting items hides them for good", async () => {
    const gone = await lateTaskOfBruno(bruno, zone, "Bell vanished task", made);
    const kept = await lateTaskOfBruno(bruno, zone, "Bell kept task", made);
    const feed = await feedOf(svc);
    const goneItem = feed.find((i) => i.task.slotId === gone.id);
    const keptItem = feed.find((i) => i.task.slotId === kept.id);
    await bruno.invoke("delete_slot", { slotId: gone.id });
    await page.reload();
    await bell(page).waitFor();

    await bell(page).click();
    const goneRow = entry(page, goneItem.id);
    await goneRow.getByRole("link", { name: "Bell vanished task" }).click();
    await goneRow.getByText("Task no longer on the timeline").waitFor();
    await waitForStoredFeed(svc, (list) => list.find((i) => i.id === goneItem.id)?.read === true, "the read mark of the gone task");

    // Delete one: gone from the panel and from the stored feed.
    await goneRow.hover();
    await goneRow.getByRole("button", { name: "Delete update" }).click();
    await goneRow.waitFor({ state: "detached" });
    await waitForStoredFeed(svc, (list) => !list.some((i) => i.id === goneItem.id), "the hidden item");

    // Delete all asks first; a press inside its card keeps the panel open.
    await panel(page).getByRole("button", { name: "Delete all updates" }).click();
    const confirm = page.locator("[data-popup]").filter({ hasText: "Delete all updates?" });
    await confirm.getByText("This action can't be undone.").click();
    assert.equal(await panel(page).count(), 1, "the panel stays open");
    await confirm.getByRole("button", { name: "Yes" }).click();
    await panel(page).getByText("No updates").waitFor();
    await waitForStoredFeed(svc, (list) => list.length === 0, "an empty feed");
    assert.equal(await bell(page).getAttribute("aria-label"), "Updates");
    assert.equal(await bell(page).locator("[data-bell-badge]").count(), 0);
    assert.ok(keptItem);

    // A press outside the panel closes it.
    await page.mouse.click(5, 400);
    await panel(page).waitFor({ state: "detached" });
    await nextFrames(page);
  });
});

async function waitForStoredFeed(ana, check, what) {
  const until = Date.now() + 5_000;
  for (;;) {
    if (check(await feedOf(ana))) return;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

