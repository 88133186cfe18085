// The timeline under the pointer, on the real service: a drop that would lay
// work before today is refused and stores nothing; a sideways drag that
// starts on a person's name never scrolls the rows sideways; a slot made by
// a double click, or a bar dropped under the pointer, shows its resize handle
// without the pointer leaving it first; and the page's icon is served.
//
// Ana signs in with hours shown (15-minute snapping, a day across the track).

import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import { SERVICE_URL } from "./support/browser.mjs";
import { DAY_MS, firstFreeGapAfter, HOUR_MS, PERSON_IDS, slotsOf, startOf, zonedNow } from "./support/service.mjs";
import {
  anaTimelineSuite,
  bar,
  barIds,
  centreOf,
  dragTo,
  nextFrames,
  reloadAt as reloadAtIn,
  rowMiddleY,
  rowOf,
  showSlot as showSlotIn,
  trackBox,
  waitForStored,
  xOfTime,
} from "./support/timeline.mjs";

const ANA = PERSON_IDS.Ana;
const PAST_TEXT = "You can't change the past";

describe("the timeline under the pointer", () => {
  const session = anaTimelineSuite();
  let svc, zone, page, record;
  before(() => ({ svc, zone, page, record } = session));
  // The slots a test makes go again after it: the other files plan in Ana's free gaps too.
  const { made, newSlot: newSlotOfAna } = session;
  const showSlot = (slot) => showSlotIn(page, svc, slot);

  /** Zooms out about the track's middle until moment `t` lies inside the track. */
  async function zoomOutUntilShown(t) {
    for (let i = 0; i < 20; i += 1) {
      const track = await trackBox(page);
      const x = await xOfTime(page, await svc.timeline(), t);
      if (x != null && x > track.x + 40 && x < track.x + track.width - 40) return x;
      await page.mouse.move(track.x + track.width / 2, track.y + 10);
      await page.mouse.wheel(0, 300);
      await nextFrames(page);
    }
    throw new Error(`could not bring ${new Date(t).toISOString()} into view`);
  }

  for (const { name, alt } of [
    { name: "a move", alt: false },
    { name: "an Alt-drag copy", alt: true },
  ]) {
    test(`${name} dropped on yesterday is refused with "${PAST_TEXT}" and nothing is stored`, async () => {
      const slot = await newSlotOfAna(`Not into the past (${name})`);
      await showSlot(slot);
      const before = await svc.timeline();
      const today = Math.floor(zonedNow(zone) / DAY_MS) * DAY_MS;
      const yesterdayNoon = today - DAY_MS / 2;
      const targetX = await zoomOutUntilShown(yesterdayNoon);

      const sent = [];
      const listen = (r) => {
        const name = new URL(r.url()).pathname.split("/").pop();
        if (["move_slot", "duplicate_slot", "restore_rows"].includes(name)) sent.push(name);
      };
      page.on("request", listen);
      // The bar's left edge is what lands: move it by the distance from its start to yesterday's noon.
      const from = await centreOf(bar(page, slot.id));
      const startX = from.box.x;
      await dragTo(page, from, { x: from.x + (targetX - startX), y: from.y }, { alt, steps: 20 });

      await page.getByRole("alert").filter({ hasText: PAST_TEXT }).waitFor();
      page.off("request", listen);
      assert.deepEqual(sent, [], "the page refuses it before sending anything");
      const after = await svc.timeline();
      assert.deepEqual(
        slotsOf(after, ANA).map((s) => `${s.id} ${s.startAt} ${s.status}`),
        slotsOf(before, ANA).map((s) => `${s.id} ${s.startAt} ${s.status}`),
        "Ana's slots are as they were",
      );
      assert.equal(after.slots.length, before.slots.length, "no copy was made");
      assert.deepEqual(record.pageErrors, []);
    });
  }

  test("a sideways drag that starts on a person's name leaves the rows unscrolled and the bars in line with the ruler", async () => {
    const slot = await newSlotOfAna("Stays in line");
    await showSlot(slot);
    const where = async () => ({
      track: (await trackBox(page)).x,
      bar: (await bar(page, slot.id).boundingBox()).x,
      // Every scroller inside the timeline, the rows' among them.
      scrolledSideways: await page.evaluate(() =>
        [...document.querySelectorAll("[data-timeline-viewport], [data-timeline-viewport] *")].reduce((sum, el) => sum + Math.abs(el.scrollLeft), 0),
      ),
    });
    const before = await where();
    assert.equal(before.scrolledSideways, 0);

    const name = rowOf(page, ANA).getByText("Ana", { exact: true });
    const { x, y } = await centreOf(name);
    const viewport = page.viewportSize();
    await page.mouse.move(x, y);
    await page.mouse.down();
    // Past the right edge of the window and back past the left one, as a careless drag does.
    // Held past the edge for a good many frames: a selection dragged there scrolls its box a step a frame.
    await page.mouse.move(viewport.width - 2, y + 5, { steps: 15 });
    await nextFrames(page, 20);
    await page.mouse.move(2, y, { steps: 15 });
    await page.mouse.move(viewport.width - 2, y, { steps: 15 });
    await nextFrames(page, 20);
    await page.mouse.up();
    await nextFrames(page);

    assert.deepEqual(await where(), before, "nothing moved sideways");
    assert.deepEqual(record.pageErrors, []);
  });

  /** Moves the pointer in small steps to the bar's right end, staying on the bar, and waits for its resize handle. */
  async function handleShowsWithoutLeaving(slotId, what) {
    const box = await bar(page, slotId).boundingBox();
    const pointer = await page.evaluate(() => window.__lastPointer ?? null);
    assert.ok(pointer, "the pointer's place is known");
    const inside = (p) => p.x >= box.x && p.x <= box.x + box.width && p.y >= box.y && p.y <= box.y + box.height;
    assert.ok(inside(pointer), `${what}: the pointer rests on the bar (${JSON.stringify(pointer)} in ${JSON.stringify(box)})`);
    await page.mouse.move(box.x + box.width - 3, pointer.y, { steps: 6 });
    await bar(page, slotId).locator("[data-slot-handle]").waitFor({ timeout: 5_000 });
  }

  const trackPointer = () =>
    page.evaluate(() => {
      window.addEventListener("pointermove", (e) => {
        window.__lastPointer = { x: e.clientX, y: e.clientY };
      });
    });

  test("a slot made by a double click under the pointer shows its resize handle without the pointer leaving it", async () => {
    const snapshot = await svc.timeline();
    const [gapStart] = firstFreeGapAfter(snapshot, ANA, zonedNow(zone));
    await reloadAtIn(page, svc, gapStart);
    await trackPointer();
    // Known from the stored timeline, not from the bars drawn so far: the rows lay their bars over a
    // few frames after a pan, and a bar drawn late must not pass for the new one.
    const known = new Set(snapshot.slots.map((s) => s.id));
    const x = await xOfTime(page, snapshot, gapStart + HOUR_MS / 2);
    await page.mouse.dblclick(x, await rowMiddleY(page, ANA));
    await page.waitForFunction(
      ([seen, id]) => [...document.querySelectorAll(`[data-assignee-row="${id}"] [data-slot-bar]`)].some((el) => !seen.includes(el.dataset.slotId)),
      [[...known], ANA],
    );
    const newId = (await barIds(page, ANA)).find((id) => !known.has(id));
    made.push(newId);
    // The details open on the new slot; close them so nothing covers the bar's end. The "+" of the
    // gap it was made in must not stay over it either, hiding it from the pointer.
    await page.keyboard.press("Escape");
    await handleShowsWithoutLeaving(newId, "after the double click");
    assert.deepEqual(record.pageErrors, []);
  });

  for (const { name, alt } of [
    { name: "a moved bar", alt: false },
    { name: "an Alt-drag copy", alt: true },
  ]) {
    test(`${name} dropped under the pointer shows its resize handle without the pointer moving again`, async () => {
      // Two hours at the start of a free stretch of five: the bar lands an hour later, a copy
      // three hours later, and either way nothing else is in its place.
      const snapshot = await svc.timeline();
      const [gapStart] = firstFreeGapAfter(snapshot, ANA, zonedNow(zone), 5 * HOUR_MS);
      const known = new Set(snapshot.slots.map((s) => s.id));
      const answer = await svc.invoke("create_slot", {
        assigneeId: ANA,
        partial: { status: "pending", title: `Handle after a drop (${name})`, durationMs: 2 * HOUR_MS },
        rowId: `row-${ANA}`,
        nowMs: zonedNow(zone),
        skipHolidays: false,
        startMs: gapStart,
      });
      const slot = answer.slots.find((s) => !known.has(s.id));
      made.push(slot.id);
      assert.equal(startOf(slot), gapStart);
      await showSlot(slot);
      await trackPointer();
      known.add(slot.id);
      const box = await bar(page, slot.id).boundingBox();
      const hourPx = box.width / (slot.durationMs / HOUR_MS);
      // Held near its right end; the pointer then rests where it was let go.
      const from = { x: box.x + box.width - 10, y: box.y + box.height / 2 };
      await dragTo(page, from, { x: from.x + (alt ? 3 : 1) * hourPx, y: from.y }, { steps: 10, alt });
      const stored = await waitForStored(
        svc,
        (s) => (alt ? s.slots.some((x) => !known.has(x.id)) : s.slots.some((x) => x.id === slot.id && x.startAt !== slot.startAt)),
        { what: "the drop" },
      );
      const landed = alt ? stored.slots.find((x) => !known.has(x.id)).id : slot.id;
      if (alt) made.push(landed);
      await bar(page, landed).waitFor();
      const moved = await bar(page, landed).boundingBox();
      const pointer = await page.evaluate(() => window.__lastPointer);
      assert.ok(moved.x + moved.width - pointer.x <= 36 && pointer.x <= moved.x + moved.width, "the pointer rests near the bar's right end");
      await bar(page, landed).locator('[data-slot-handle][data-slot-edge="right"]').waitFor({ timeout: 5_000 });
      assert.deepEqual(await page.evaluate(() => window.__lastPointer), pointer, "the pointer did not move");
      assert.deepEqual(record.pageErrors, []);
    });
  }

  test("the page's icon is served and named by the page", async () => {
    const answer = await page.request.get(new URL("/favicon.ico", SERVICE_URL).href);
    assert.equal(answer.status(), 200);
    assert.equal(answer.headers()["content-type"], "image/x-icon");
    const bytes = await answer.body();
    assert.deepEqual([...bytes.subarray(0, 4)], [0, 0, 1, 0], "an icon file");
    assert.ok(bytes.readUInt16LE(4) >= 1, "holding at least one image");

    await page.reload();
    const href = await page.locator('link[rel="icon"]').getAttribute("href");
    assert.equal(new URL(href, SERVICE_URL).pathname, "/favicon.ico");
    assert.deepEqual(
      record.failedRequests.filter((r) => r.includes("favicon")),
      [],
      "no request for the icon failed",
    );
  });
});
