// Planning by pointer on the real service: creating a slot in a free gap,
// editing it in its details with undo and redo, dragging it to another
// person (and Alt-dragging a copy), locking it by right-click, and the past
// that cannot be changed. Every change is checked where the service keeps it.
//
// Ana signs in with hours shown (15-minute snapping, a day across the track),
// so that a two-hour gap is wide enough to take a new slot. One tab stays
// signed in; each test reloads it, which also starts a fresh undo history.
// The slots a test makes go again after it: the files after this one plan in
// Ana's free gaps and start her tasks at now too.

import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import { settled } from "./support/browser.mjs";
import {
  createSlotFor,
  DAY_MS,
  endOf,
  firstFreeGapAfter,
  HOUR_MS,
  isOffline,
  PERSON_IDS,
  slotsOf,
  startOf,
  zonedNow,
} from "./support/service.mjs";
import {
  anaTimelineSuite,
  bar,
  barIds,
  barTexts,
  centreOf,
  dragTo,
  nextFrames,
  popover,
  reloadAt as reloadAtIn,
  rowMiddleY,
  rowOf,
  showSlot as showSlotIn,
  trackBox,
  waitForStored,
  xOfTime,
} from "./support/timeline.mjs";

const ANA = PERSON_IDS.Ana;
const BRUNO = PERSON_IDS.Bruno;
const CARLA = PERSON_IDS.Carla;
const PAST_TIP = "You can't change the past";

describe("slots by pointer", () => {
  const session = anaTimelineSuite();
  let svc;
  let zone;
  let page;
  let record;
  before(() => ({ svc, zone, page, record } = session));
  const { made, newSlot: newSlotOfAna } = session;
  const reloadAt = (t) => reloadAtIn(page, svc, t);
  const showSlot = (slot) => showSlotIn(page, svc, slot);

  /**
   * Waits until the bar of `slotId` reads `want` ({ label, badge }). A bar
   * too narrow to show its texts (a started slot cut short by a break that
   * begins minutes later) is read from its open details card instead.
   */
  async function barReads(slotId, want, what) {
    let narrow = false;
    try {
      const handle = await page.waitForFunction(
        ([id, w]) => {
          const el = document.querySelector(`[data-slot-bar][data-slot-id="${id}"]`);
          const spans = el ? [...el.querySelectorAll(":scope > span, :scope > div > span")] : [];
          if (el && spans.every((s) => !s.textContent)) return "narrow";
          return spans[0]?.textContent === w.label && spans[1]?.textContent === w.badge;
        },
        [slotId, want],
        { timeout: 5_000 },
      );
      narrow = (await handle.jsonValue()) === "narrow";
    } catch {
      assert.deepEqual(await barTexts(bar(page, slotId)), want, what);
    }
    if (!narrow) return;
    const card = popover(page);
    await card.getByRole("button", { name: want.label, exact: true }).waitFor({ timeout: 5_000 });
    await card.getByRole("button", { name: want.badge, exact: true }).waitFor({ timeout: 5_000 });
  }

  const storedSlot = (snapshot, id) => snapshot.slots.find((s) => s.id === id);

  // Checked after each test and, once the page has gone quiet, after all of them.
  const assertNoPageErrors = () => assert.deepEqual(record.pageErrors, []);

  test("double-clicking a free gap makes a selected New task with its details, kept after a reload", async () => {
    const snapshot = await svc.timeline();
    const [gapStart, gapEnd] = firstFreeGapAfter(snapshot, ANA, zonedNow(zone));
    await reloadAt(gapStart);
    const before = new Set(await barIds(page, ANA));

    const x = await xOfTime(page, snapshot, gapStart + HOUR_MS / 2);
    await page.mouse.dblclick(x, await rowMiddleY(page, ANA));

    await page.waitForFunction(
      ([known, id]) =>
        [...document.querySelectorAll(`[data-assignee-row="${id}"] [data-slot-bar]`)].some((el) => !known.includes(el.dataset.slotId)),
      [[...before], ANA],
    );
    const newId = (await barIds(page, ANA)).find((id) => !before.has(id));
    made.push(newId);
    assert.deepEqual(await barTexts(bar(page, newId)), { label: "New task", badge: "Pending" });

    // Selected: its details are open on it.
    const card = popover(page);
    await card.waitFor();
    assert.ok(await card.getByRole("button", { name: "New task", exact: true }).isVisible(), "the card shows the new slot's title");

    const stored = await svc.slot(newId);
    assert.ok(stored, "the service keeps the new slot");
    assert.equal(stored.title, "New task");
    assert.equal(stored.status, "pending");
    assert.equal(stored.assigneeId, ANA);
    assert.ok(startOf(stored) >= gapStart && endOf(stored) <= gapEnd, "it lies in the gap that was clicked");

    await showSlot(stored);
    assert.equal((await barTexts(bar(page, newId))).label, "New task");
    assert.equal(await popover(page).count(), 0, "after a reload nothing is selected");
    assertNoPageErrors();
  });

  /**
   * The card shows the slot's title; or, while a step has laid the slot where
   * the view does not reach (a start brings it to now), the card waits unseen
   * for its bar to come back.
   */
  async function cardFollows(card, slotId, label) {
    const until = Date.now() + 5_000;
    for (;;) {
      if (await card.getByRole("button", { name: label, exact: true }).isVisible()) return true;
      const box = await bar(page, slotId).boundingBox();
      const track = await trackBox(page);
      const barShows = box != null && box.x + box.width > track.x && box.x < track.x + track.width;
      if ((await card.count()) === 0 && !barShows) return true;
      if (Date.now() > until) return false;
      await nextFrames(page);
    }
  }

  test("renaming and starting in the details, then Ctrl+Z and Ctrl+Shift+Z step back and forth", async () => {
    const slot = await newSlotOfAna("New task");
    await showSlot(slot);
    await bar(page, slot.id).click();
    const card = popover(page);
    await card.waitFor();

    await card.getByRole("button", { name: "New task", exact: true }).click();
    const title = card.getByRole("textbox", { name: "Title" });
    await title.fill("Write the report");
    await title.press("Enter");
    await waitForStored(svc, (t) => storedSlot(t, slot.id)?.title === "Write the report", { what: "the new title" });
    await barReads(slot.id, { label: "Write the report", badge: "Pending" }, "renamed");

    await card.getByRole("button", { name: "Pending" }).click();
    await card.getByRole("option", { name: "Started" }).click();
    await waitForStored(svc, (t) => storedSlot(t, slot.id)?.status === "started", { what: "the status Started" });
    await barReads(slot.id, { label: "Write the report", badge: "Started" }, "started");

    const steps = [
      { keys: "Control+z", label: "Write the report", badge: "Pending" },
      { keys: "Control+z", label: "New task", badge: "Pending" },
      { keys: "Control+Shift+z", label: "Write the report", badge: "Pending" },
      { keys: "Control+Shift+z", label: "Write the report", badge: "Started" },
    ];
    for (const step of steps) {
      await page.keyboard.press(step.keys);
      await barReads(slot.id, { label: step.label, badge: step.badge }, `after ${step.keys}`);
      assert.ok(await cardFollows(card, slot.id, step.label), `the card follows ${step.keys}`);
      await waitForStored(
        svc,
        (t) => storedSlot(t, slot.id)?.title === step.label && storedSlot(t, slot.id)?.status === step.badge.toLowerCase(),
        { what: `the stored slot after ${step.keys}` },
      );
    }
    // Starting work on a later slot brings it to the moment work began; a
    // start inside a later Offline part (a break, the evening or the night)
    // lays the task after that part, so the bound is the part's end.
    const now = zonedNow(zone);
    const breakHolding = slotsOf(await svc.timeline(), slot.assigneeId).find(
      (s) => isOffline(s) && s.delta !== "morning" && startOf(s) <= now && endOf(s) > now,
    );
    const bound = Math.max(now, breakHolding ? endOf(breakHolding) : now) + 15 * 60_000;
    const after = await svc.timeline();
    const stored = storedSlot(after, slot.id);
    assert.ok(startOf(stored) <= bound, "the started slot begins no later than now, or the end of the break now lies in");
    // A break it now reaches into splits it in pieces: the task keeps its length across them.
    const pieces = after.slots.filter((s) => s.id === slot.id || s.partOf === slot.id);
    assert.equal(
      pieces.reduce((sum, s) => sum + s.durationMs, 0),
      slot.durationMs,
      `the task keeps its length (${pieces.map((s) => `${s.startAt} ${s.durationMs}`).join(", ")})`,
    );
    assertNoPageErrors();
  });

  test("dragging a slot onto Bruno's row moves it to him, kept after a reload", async () => {
    const slot = await newSlotOfAna("Hand this over");
    await showSlot(slot);
    const from = await centreOf(bar(page, slot.id));
    await dragTo(page, from, { x: from.x, y: await rowMiddleY(page, BRUNO) });

    const stored = await waitForStored(svc, (t) => storedSlot(t, slot.id)?.assigneeId === BRUNO, { what: "the slot given to Bruno" });
    const moved = storedSlot(stored, slot.id);
    assert.equal(moved.rowId, `row-${BRUNO}`);
    assert.equal(moved.title, "Hand this over");
    assert.equal(moved.durationMs, slot.durationMs);
    assert.ok(Math.abs(startOf(moved) - startOf(slot)) <= HOUR_MS, "it lands where it was dropped, within the snap");
    assert.equal(slotsOf(stored, ANA).filter((s) => s.title === "Hand this over").length, 0, "nothing of it stays with Ana");

    await showSlot(moved);
    assert.equal(await rowOf(page, BRUNO).locator(`[data-slot-id="${slot.id}"]`).count(), 1, "drawn in Bruno's row");
    assert.equal(await rowOf(page, ANA).locator(`[data-slot-id="${slot.id}"]`).count(), 0, "gone from Ana's row");
    assertNoPageErrors();
  });

  test("a slot held over the one before it pushes that one on: it glides to its new place and back when the drag is cancelled", async () => {
    const first = await newSlotOfAna("Pushed on", HOUR_MS);
    const second = await newSlotOfAna("Held before", HOUR_MS);
    await showSlot(first);
    // Where a bar's box is laid (its left in the bars layer) and where it is drawn, with any glide applied.
    const boxOf = (id) =>
      page.evaluate((slotId) => {
        const box = document.querySelector(`[data-bar-box="${slotId}"]`);
        if (!box) return null;
        return {
          laid: parseFloat(box.style.left),
          drawn: box.getBoundingClientRect().left - box.parentElement.getBoundingClientRect().left,
          gliding: box.getAnimations().length > 0,
        };
      }, id);
    const atRest = await boxOf(first.id);
    assert.ok(atRest && (await boxOf(second.id)), "both bars drawn");
    const settledAt = async (laidOk, what) => {
      await page.waitForFunction(
        ([id, was, moved]) => {
          const box = document.querySelector(`[data-bar-box="${id}"]`);
          if (!box || box.getAnimations().length > 0) return false;
          const laid = parseFloat(box.style.left);
          return (moved ? laid > was + 1 : Math.abs(laid - was) < 0.5) && Math.abs(box.getBoundingClientRect().left - box.parentElement.getBoundingClientRect().left - laid) < 0.5;
        },
        [first.id, atRest.laid, laidOk],
        { timeout: 5_000 },
      ).catch(async () => assert.fail(`${what}: ${JSON.stringify(await boxOf(first.id))} (at rest ${JSON.stringify(atRest)})`));
    };

    const from = await centreOf(bar(page, second.id));
    const firstBox = await bar(page, first.id).boundingBox();
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x - 8, from.y, { steps: 2 });
    await page.mouse.move(firstBox.x + firstBox.width / 4, from.y, { steps: 12 });
    await settledAt(true, "pushed on, and drawn where it is laid once it has glided");
    await page.keyboard.press("Escape");
    await page.mouse.up();
    await settledAt(false, "back in its place after the cancel");

    const stored = await svc.timeline();
    assert.equal(storedSlot(stored, first.id).startAt, first.startAt, "a cancelled drag stores nothing");
    assert.equal(storedSlot(stored, second.id).startAt, second.startAt);
    assertNoPageErrors();
  });

  test("Alt-dragging a slot onto Carla's row copies it: the original stays, the copy is hers", async () => {
    const slot = await newSlotOfAna("Copy this");
    await showSlot(slot);
    const from = await centreOf(bar(page, slot.id));
    await dragTo(page, from, { x: from.x, y: await rowMiddleY(page, CARLA) }, { alt: true });

    const stored = await waitForStored(svc, (t) => t.slots.some((s) => s.title === "Copy this" && s.assigneeId === CARLA), {
      what: "a copy with Carla",
    });
    const original = storedSlot(stored, slot.id);
    assert.equal(original.assigneeId, ANA, "the original stays with Ana");
    assert.equal(original.startAt, slot.startAt, "in its place");
    const copies = stored.slots.filter((s) => s.title === "Copy this" && s.id !== slot.id);
    made.push(...copies.map((s) => s.id));
    assert.equal(copies.length, 1, "one copy");
    assert.equal(copies[0].assigneeId, CARLA);
    assert.equal(copies[0].status, "pending");

    // The page shows the service's answer: the copy in Carla's row, selected
    // (its details open), and the original where it was.
    await rowOf(page, CARLA).locator(`[data-slot-bar][data-slot-id="${copies[0].id}"]`).waitFor();
    await popover(page).getByRole("button", { name: "Copy this", exact: true }).waitFor();
    assert.equal(await rowOf(page, ANA).locator(`[data-slot-id="${slot.id}"]`).count(), 1, "the original in Ana's row");
    assertNoPageErrors();
  });

  test("a piece of a split task left by the pointer as its drag starts keeps the others dimmed, and over Bruno's row it is drawn on top", async () => {
    // Longer than the free stretch it starts in: the service cuts it into pieces.
    const slot = await createSlotFor(svc, zone, ANA, "Cut in pieces", 8 * HOUR_MS, { gap: 2 * HOUR_MS });
    made.push(slot.id);
    assert.ok((await svc.timeline()).slots.some((s) => s.partOf === slot.id), "the task is cut into pieces");
    await showSlot(slot);
    const dimmed = () => page.evaluate(() => document.querySelector("[data-dim-bars], [data-dim-layer]") != null);

    // The hover of a split task dims the other bars.
    const { x, box } = await centreOf(bar(page, slot.id));
    await page.mouse.move(x, box.y + 3);
    await page.waitForFunction(() => document.querySelector("[data-dim-bars], [data-dim-layer]") != null);
    // Pressed by its top edge and pulled up: the pointer is off the bar
    // before it has travelled far enough for the drag to start.
    await page.mouse.down();
    await page.mouse.move(x, box.y - 1, { steps: 2 });
    await page.mouse.move(x, box.y - 6, { steps: 2 });
    await nextFrames(page);
    assert.ok(await dimmed(), "the dimming holds as the drag starts");

    await page.mouse.move(x, await rowMiddleY(page, BRUNO), { steps: 8 });
    await nextFrames(page);
    const drawn = await page.evaluate((id) => {
      const el = document.querySelector(`[data-slot-bar][data-slot-id="${id}"]`);
      const r = el.getBoundingClientRect();
      return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)?.closest("[data-slot-bar]") === el;
    }, slot.id);
    assert.ok(drawn, "the dragged bar is drawn over Bruno's row, not cut off by its own");
    assert.ok(await dimmed(), "and the dimming holds through the drag");
    await page.keyboard.press("Escape");
    await page.mouse.up();

    const stored = storedSlot(await svc.timeline(), slot.id);
    assert.equal(stored.assigneeId, ANA, "a cancelled drag stores nothing");
    assert.equal(stored.startAt, slot.startAt);
    assertNoPageErrors();
  });

  test("right-click locks a slot (\"Right-click to unlock\") and a second right-click unlocks it", async () => {
    const slot = await newSlotOfAna("Keep this in place");
    await showSlot(slot);
    const theBar = bar(page, slot.id);
    await theBar.hover();
    assert.equal(await theBar.getAttribute("title"), "Right-click to lock");

    await theBar.click({ button: "right" });
    await page.waitForFunction((id) => document.querySelector(`[data-slot-bar][data-slot-id="${id}"]`)?.title === "Right-click to unlock", slot.id);
    assert.ok(await theBar.getByRole("img", { name: "Locked" }).isVisible(), "the lock mark shows");
    assert.equal(await popover(page).count(), 0, "a right-click opens no details");
    await waitForStored(svc, (t) => storedSlot(t, slot.id)?.locked === true, { what: "the lock" });

    await theBar.click({ button: "right" });
    await page.waitForFunction((id) => document.querySelector(`[data-slot-bar][data-slot-id="${id}"]`)?.title === "Right-click to lock", slot.id);
    await waitForStored(svc, (t) => storedSlot(t, slot.id)?.locked === false, { what: "the unlock" });
    assertNoPageErrors();
  });

  test("pressing on yesterday's Offline bar and moving 5 px says \"You can't change the past\" and changes nothing", async () => {
    const snapshot = await svc.timeline();
    const today = Math.floor(zonedNow(zone) / DAY_MS) * DAY_MS;
    // The latest past working day's longest Offline slot: yesterday's, unless yesterday was a day off.
    const pastDay = slotsOf(snapshot, ANA)
      .filter((s) => isOffline(s) && endOf(s) <= today)
      .map((s) => Math.floor(startOf(s) / DAY_MS) * DAY_MS)
      .reduce((a, b) => Math.max(a, b), -Infinity);
    assert.ok(Number.isFinite(pastDay), "Ana has Offline slots in the past");
    const past = slotsOf(snapshot, ANA)
      .filter((s) => isOffline(s) && Math.floor(startOf(s) / DAY_MS) * DAY_MS === pastDay && endOf(s) <= today)
      .sort((a, b) => b.durationMs - a.durationMs)[0];

    await reloadAt(startOf(past) + past.durationMs / 2);
    const theBar = bar(page, past.id);
    const { x, y } = await centreOf(theBar);
    const tip = page.getByRole("status").filter({ hasText: PAST_TIP });
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 2, y);
    assert.equal(await tip.count(), 0, "no tip before 4 px of travel");
    await page.mouse.move(x + 5, y, { steps: 3 });
    await tip.waitFor();
    await page.mouse.up();

    const after = storedSlot(await svc.timeline(), past.id);
    assert.deepEqual(
      { startAt: after.startAt, endAt: after.endAt, assigneeId: after.assigneeId },
      { startAt: past.startAt, endAt: past.endAt, assigneeId: past.assigneeId },
      "the past Offline slot is unchanged",
    );
    assertNoPageErrors();
  });
});
