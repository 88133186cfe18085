// The timeline's bars, rows and the details card as the slot tests use them,
// and the pointer work of finding a moment on the track and bringing it into
// view. Times are zoned milliseconds, as the slots carry them.

import assert from "node:assert/strict";
import { after, afterEach, before } from "node:test";
import { openBrowser, SERVICE_URL, settled } from "./browser.mjs";
import { signIn, waitForTimeline } from "./screens.mjs";
import { createSlotFor, PERSON_IDS, serviceSession, startOf, waitForValue } from "./service.mjs";

export const bar = (page, slotId) => page.locator(`[data-slot-bar][data-slot-id="${slotId}"]`);
export const rowOf = (page, personId) => page.locator(`[data-assignee-row="${personId}"]`);
export const trackOf = (page, personId) => rowOf(page, personId).locator("[data-row-track]");
export const barsIn = (page, personId) => trackOf(page, personId).locator("[data-slot-bar]");
export const popover = (page) => page.locator("[data-slot-popover]");

/** Resolves after the page has drawn `count` more frames (two: a state change has rendered). */
export const nextFrames = (page, count = 2) =>
  page.evaluate(
    (n) =>
      new Promise((resolve) => {
        let left = n;
        const step = () => (--left <= 0 ? resolve() : requestAnimationFrame(step));
        requestAnimationFrame(step);
      }),
    count,
  );

/**
 * Resolves once the element `selector` finds has kept its place and size on
 * screen for `frames` frames running (a move the page animates has ended);
 * fails after `timeout` ms. The element is looked up afresh each frame: a
 * row drawn again may replace it.
 */
export async function untilStill(page, selector, { frames = 5, timeout = 5_000 } = {}) {
  const still = await page.evaluate(
    ({ selector, frames, timeout }) =>
      new Promise((resolve) => {
        const until = performance.now() + timeout;
        let last = null;
        let same = 0;
        const look = () => {
          const r = document.querySelector(selector)?.getBoundingClientRect();
          const box = r ? [r.left, r.top, r.width, r.height] : null;
          same = box && last && box.every((v, i) => Math.abs(v - last[i]) < 0.5) ? same + 1 : 0;
          last = box;
          if (same >= frames) resolve(true);
          else if (performance.now() > until) resolve(false);
          else requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
      }),
    { selector, frames, timeout },
  );
  assert.ok(still, `${selector} came to rest within ${timeout} ms`);
}

/**
 * Resolves once a wheel zoom has settled over a person's row: each of its
 * bars drawn at the width it is laid at (not stretched to the scale in view,
 * as during a zoom), and the bars' places the same for `frames` frames
 * running (the rows are laid again over a few frames); fails after `timeout`.
 */
export async function untilRowSettled(page, personId, { frames = 3, timeout = 5_000 } = {}) {
  const settled = await page.evaluate(
    ({ personId, frames, timeout }) =>
      new Promise((resolve) => {
        const until = performance.now() + timeout;
        let last = null;
        let same = 0;
        const look = () => {
          const bars = [...document.querySelectorAll(`[data-assignee-row="${personId}"] [data-slot-bar]`)];
          const boxes = bars.map((el) => {
            const r = el.getBoundingClientRect();
            return { id: el.dataset.slotId, left: r.left, width: r.width, laid: parseFloat(el.style.width) };
          });
          const unstretched = boxes.every((b) => !(Math.abs(b.width - b.laid) > 0.5));
          const key = JSON.stringify(boxes.map((b) => [b.id, b.left.toFixed(1), b.width.toFixed(1)]));
          same = unstretched && key === last ? same + 1 : 0;
          last = key;
          if (same >= frames) resolve(true);
          else if (performance.now() > until) resolve(false);
          else requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
      }),
    { personId, frames, timeout },
  );
  assert.ok(settled, `the row of ${personId} settled within ${timeout} ms`);
}

/** The bar's label (title or "Offline") and its status badge, as drawn. */
export async function barTexts(locator) {
  return locator.evaluate((el) => {
    // The spans of the bar's body: the bar itself, or its child while a resize handle shows.
    const spans = [...el.querySelectorAll(":scope > span, :scope > div > span")];
    return { label: spans[0]?.textContent ?? "", badge: spans[1]?.textContent ?? "" };
  });
}

/** Ids of the bars now drawn in a person's row. */
export async function barIds(page, personId) {
  return barsIn(page, personId).evaluateAll((els) => els.map((el) => el.dataset.slotId));
}

/**
 * Opens a fresh tab on the timeline with at least one bar drawn (the
 * snapshot's slots have arrived), signed in on the service session given
 * (its token put where the page keeps it: the sign-in screen has its own
 * tests), or through the sign-in screen as the person named.
 */
export async function openTimeline(browser, who) {
  const { page, record } = await browser.freshPage();
  // Conditions here settle within a second or two; fail well before the test's own limit.
  page.setDefaultTimeout(10_000);
  if (typeof who === "string") {
    await page.goto(SERVICE_URL);
    await signIn(page, who);
  } else {
    // The fresh tab stands on a blank page of the service's origin.
    await page.evaluate((token) => localStorage.setItem("tidemarrow.sessionToken", token), who.token);
    await page.goto(SERVICE_URL);
  }
  await waitForTimeline(page);
  await page.locator("[data-slot-bar]").first().waitFor();
  return { page, record };
}

/**
 * Ana's timeline in a fresh browser, with hours shown so a new slot's bar is
 * wide enough to click: `open` fills in browser, svc, zone, page and record;
 * `close` lets the page settle, turns hours off again and closes the browser,
 * also after an `open` that failed half-way.
 */
export function anaTimeline() {
  const session = {
    async open() {
      session.browser = await openBrowser();
      session.svc = await serviceSession("Ana");
      session.zone = await session.svc.zone();
      await session.svc.setShowHours(true);
      Object.assign(session, await openTimeline(session.browser, session.svc));
    },
    async close() {
      if (session.page) await settled(session.page);
      await session.svc?.setShowHours(false);
      await session.browser?.close();
    },
  };
  return session;
}

/**
 * Ana's timeline shared by the tests of the describe block that calls this,
 * with the block's hooks registered: opened before its tests; after each
 * test the page settles, the slots in `made` (those of `newSlot` among them)
 * go again with their pieces and `tidy` runs; after them all `beforeClose`
 * runs on the page, the session closes and no uncaught page error may have
 * happened. The session's browser, svc, zone, page and record are there once
 * it is open. The other files plan in Ana's free gaps too, and a started task
 * left at now would stand in the way of the next start.
 */
export function anaTimelineSuite({ tidy, beforeClose } = {}) {
  const session = anaTimeline();
  session.made = [];
  /** A pending slot of Ana's in her next free gap, deleted after the test. */
  session.newSlot = async (title, durationMs) => {
    const slot = await createSlotFor(session.svc, session.zone, PERSON_IDS.Ana, title, durationMs);
    session.made.push(slot.id);
    return slot;
  };
  before(() => session.open());
  afterEach(async () => {
    if (session.page) await settled(session.page);
    const made = new Set(session.made.splice(0));
    if (made.size > 0) {
      // A task the service cut in pieces goes whole: its other pieces name it in `partOf`.
      const stored = await session.svc.timeline();
      const pieces = stored.slots.filter((s) => made.has(s.partOf)).map((s) => s.id);
      for (const id of [...pieces, ...made]) await session.svc.invoke("delete_slot", { slotId: id }).catch(() => {});
    }
    await tidy?.();
  });
  after(async () => {
    if (session.page && beforeClose) await beforeClose(session.page);
    await session.close();
    assert.deepEqual(session.record?.pageErrors ?? [], []);
  });
  return session;
}

/**
 * Where moment `t` lies on screen: measured from a drawn bar of a known slot
 * (its left edge is its start, its width its length). Null when no bar of
 * the snapshot is drawn.
 */
export async function xOfTime(page, snapshot, t) {
  const drawn = await page.locator("[data-slot-bar]").evaluateAll((els) =>
    els.map((el) => {
      const r = el.getBoundingClientRect();
      return { id: el.dataset.slotId, left: r.left, width: r.width };
    }),
  );
  const byId = new Map(snapshot.slots.map((s) => [s.id, s]));
  const ref = drawn.filter((d) => byId.has(d.id) && d.width > 8).sort((a, b) => b.width - a.width)[0];
  if (!ref) return null;
  const slot = byId.get(ref.id);
  const pxPerMs = ref.width / slot.durationMs;
  return ref.left + (t - startOf(slot)) * pxPerMs;
}

/** The horizontal extent of the tracks on screen. */
export async function trackBox(page) {
  const box = await page.locator("[data-row-track]").first().boundingBox();
  if (!box) throw new Error("no row track on screen");
  return box;
}

/**
 * Pans the view (a sideways wheel over the track) until moment `t` lies at
 * `fraction` of the track's width.
 */
export async function panTo(page, snapshot, t, fraction = 0.5) {
  const track = await trackBox(page);
  const wanted = track.x + track.width * fraction;
  for (let i = 0; i < 10; i += 1) {
    const x = await xOfTime(page, snapshot, t);
    if (x == null) throw new Error("no bar on screen to measure the view by");
    const dx = x - wanted;
    if (Math.abs(dx) < 2) return;
    await page.mouse.move(track.x + track.width / 2, track.y + 10);
    await page.mouse.wheel(dx, 0);
    await nextFrames(page);
  }
  throw new Error(`could not bring ${new Date(t).toISOString()} into view`);
}

/** The vertical middle of a person's first sub-row. */
export async function rowMiddleY(page, personId) {
  const box = await trackOf(page, personId).boundingBox();
  if (!box) throw new Error(`no row on screen for ${personId}`);
  return box.y + 40;
}

/** The centre of a bar on screen. */
export async function centreOf(locator) {
  const box = await locator.boundingBox();
  if (!box) throw new Error("the bar is not on screen");
  return { x: box.x + box.width / 2, y: box.y + box.height / 2, box };
}

/**
 * A pointer drag in small steps, as a person does it: press, travel past the
 * 6 px at which a drag starts, go to the target, release.
 */
export async function dragTo(page, from, to, { steps = 12, alt = false } = {}) {
  await page.mouse.move(from.x, from.y);
  if (alt) await page.keyboard.down("Alt");
  await page.mouse.down();
  await page.mouse.move(from.x + 8, from.y, { steps: 2 });
  await page.mouse.move(to.x, to.y, { steps });
  // The screen takes the drop from its newest preview, drawn a frame later.
  await nextFrames(page);
  await page.mouse.up();
  if (alt) await page.keyboard.up("Alt");
}

/** Waits until the stored snapshot satisfies `check` (the page writes after the answer it shows). */
export function waitForStored(session, check, { timeout = 10_000, what = "the stored state" } = {}) {
  return waitForValue(() => session.timeline(), check, { timeout, what });
}

/** Reloads the tab (the stored state, a fresh undo history) with moment `t` in view. */
export async function reloadAt(page, session, t, fraction = 0.5) {
  await page.reload();
  await waitForTimeline(page);
  await page.locator("[data-slot-bar]").first().waitFor();
  const snapshot = await session.timeline();
  await panTo(page, snapshot, t, fraction);
  return snapshot;
}

/** Reloads with the slot's bar in view. */
export async function showSlot(page, session, slot) {
  await reloadAt(page, session, startOf(slot));
  await bar(page, slot.id).waitFor();
}
