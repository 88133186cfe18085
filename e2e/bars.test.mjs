// How bars read and where they and the hovered day lie, on the real service:
// at the hour view's default scale a short bar shows its title and lets its
// status badge go (a wide bar shows both, and a resize handle never covers
// the badge); once a wheel zoom settles every bar of the row stands where its
// times put it at the new scale; in the light theme the hovered day's
// highlight lies under the bars and stays inside the track.
//
// Ana signs in with hours shown (the default scale puts a day across the track).

import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import { HOUR_MS, PERSON_IDS, startOf } from "./support/service.mjs";
import { anaTimelineSuite, bar, centreOf, nextFrames, rowOf, showSlot as showSlotIn, trackBox, untilRowSettled } from "./support/timeline.mjs";

/** Where the bar's label and badge are drawn, and what of them the bar's clipped body lets show. */
function barParts(locator) {
  return locator.evaluate((el) => {
    // The bar is its own body, but while a resize handle shows: then the body is its child.
    const body = el.matches(".qv-bar-body") ? el : el.querySelector(":scope > .qv-bar-body");
    const [label, badge] = body.querySelectorAll(":scope > span");
    const b = body.getBoundingClientRect();
    const box = (e) => {
      const r = e.getBoundingClientRect();
      return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
    };
    const shows = (r) => r.right > r.left && r.left >= b.left - 0.5 && r.right <= b.right + 0.5 && r.top >= b.top - 0.5 && r.bottom <= b.bottom + 0.5;
    const handle = el.querySelector("[data-slot-handle]");
    return {
      barWidth: b.width,
      title: label.textContent,
      titleShown: shows(box(label)) ? label.clientWidth : 0,
      titleWhole: label.scrollWidth <= label.clientWidth,
      badge: badge.textContent,
      badgeShown: shows(box(badge)),
      badgeBox: box(badge),
      labelBox: box(label),
      handleBox: handle ? box(handle) : null,
    };
  });
}

describe("bars and the hovered day", () => {
  const session = anaTimelineSuite({ beforeClose: (p) => p.evaluate(() => localStorage.removeItem("tidemarrow.theme")) });
  let svc, page;
  before(() => ({ svc, page } = session));
  const newSlotOfAna = session.newSlot;

  for (const { hours, title, whole } of [
    { hours: 2, title: "Plan", whole: true },
    { hours: 1, title: "Call the printers", whole: false },
  ]) {
    test(`a ${hours}-hour bar at the default hour scale shows its title, not its badge`, async () => {
      const slot = await newSlotOfAna(title, hours * HOUR_MS);
      await showSlotIn(page, svc, slot);
      const parts = await barParts(bar(page, slot.id));
      assert.equal(parts.title, title);
      assert.equal(parts.badge, "Pending", "the badge is still the bar's");
      assert.equal(parts.titleWhole, whole, "a title that fits is not cut");
      // Shown whole, or over what the bar has beside its padding.
      assert.ok(parts.titleShown > 0 && (whole || parts.titleShown >= parts.barWidth - 20), `the title has the room (${JSON.stringify(parts)})`);
      assert.equal(parts.badgeShown, false, "the badge gave way");
    });
  }

  test("a wide bar shows its title and badge, and its resize handle never covers the badge", async () => {
    const slot = await newSlotOfAna("Wide enough", 2 * HOUR_MS);
    await showSlotIn(page, svc, slot);
    // Zoom in about the bar until it is wide.
    for (let i = 0; i < 10 && (await bar(page, slot.id).boundingBox()).width < 320; i += 1) {
      const { x, y } = await centreOf(bar(page, slot.id));
      await page.mouse.move(x, y);
      await page.mouse.wheel(0, -150);
      await nextFrames(page);
    }
    // The row is laid again over a few frames after a zoom, more of them on
    // a loaded machine: until then the bar is stretched and its texts lie
    // where the old width put them.
    await untilRowSettled(page, PERSON_IDS.Ana);
    let parts = await barParts(bar(page, slot.id));
    assert.ok(parts.barWidth >= 320, `zoomed in (${parts.barWidth} px)`);
    assert.ok(parts.titleWhole && parts.badgeShown, `title and badge both show (${JSON.stringify(parts)})`);
    assert.ok(parts.badgeBox.left >= parts.labelBox.right, "the badge follows the title");

    const { box } = await centreOf(bar(page, slot.id));
    await page.mouse.move(box.x + box.width - 8, box.y + box.height / 2, { steps: 4 });
    await bar(page, slot.id).locator("[data-slot-handle]").waitFor({ timeout: 5_000 });
    await nextFrames(page);
    parts = await barParts(bar(page, slot.id));
    assert.ok(parts.handleBox, "the handle shows");
    assert.ok(!parts.badgeShown || parts.badgeBox.right <= parts.handleBox.left + 0.5, `the handle leaves the badge whole (${JSON.stringify(parts)})`);
    assert.ok(parts.titleShown > 0, "the title still shows");
  });

  test("once a wheel zoom settles, every bar of the row stands where its times put it at the new scale", async () => {
    const made = [];
    for (const [title, hours] of [["Measured first", 2], ["Measured next", 1], ["Measured last", 1.5]]) made.push(await newSlotOfAna(title, hours * HOUR_MS));
    await showSlotIn(page, svc, made[0]);
    const byId = new Map((await svc.timeline()).slots.map((s) => [s.id, { start: startOf(s), length: s.durationMs }]));
    const ref = made[0];
    // Every bar of Ana's row drawn from its layer's place and width, with
    // the reference bar's left edge and the scale the view should have.
    const drawn = () =>
      rowOf(page, PERSON_IDS.Ana).evaluate((row) =>
        [...row.querySelectorAll("[data-slot-bar]")].map((el) => ({
          id: el.dataset.slotId,
          left: el.getBoundingClientRect().left,
          width: el.getBoundingClientRect().width,
          laidWidth: parseFloat(el.style.width),
        })),
      );
    // What is off: bars not where `pxPerMs` and their times put them
    // against the reference bar, or drawn stretched from their laid width.
    const misplaced = (bars, pxPerMs) => {
      const at = bars.find((b) => b.id === ref.id);
      if (!at) return ["the reference bar is not drawn"];
      const off = [];
      const refTimes = byId.get(ref.id);
      if (Math.abs(at.width - refTimes.length * pxPerMs) > 0.5) off.push(`reference width ${at.width}, wanted ${refTimes.length * pxPerMs}`);
      if (Math.abs(at.width - at.laidWidth) > 0.5) off.push(`reference drawn ${at.width} wide, laid ${at.laidWidth}`);
      for (const b of bars) {
        const times = byId.get(b.id);
        if (!times) continue;
        const want = at.left + (times.start - refTimes.start) * pxPerMs;
        if (Math.abs(b.left - want) > 0.5) off.push(`${b.id} at ${b.left.toFixed(2)}, wanted ${want.toFixed(2)}`);
      }
      return off;
    };
    const settledAt = async (pxPerMs, what) => {
      const until = Date.now() + 5_000;
      let off;
      do {
        await nextFrames(page);
        off = misplaced(await drawn(), pxPerMs);
      } while (off.length > 0 && Date.now() < until);
      assert.deepEqual(off, [], what);
    };

    // The scale the view starts at, read from the reference bar at rest.
    const first = (await drawn()).find((b) => b.id === ref.id);
    const pxPerMs = first.width / byId.get(ref.id).length;
    await settledAt(pxPerMs, "at the first scale");
    assert.ok((await drawn()).filter((b) => byId.has(b.id)).length >= 3, "the row draws the measured bars");

    // Two notches in (each 100 of a wheel's delta), as a mouse turns them, over the reference bar.
    for (const notches of [2, 3]) {
      const { x, y } = await centreOf(bar(page, ref.id));
      await page.mouse.move(x, y);
      for (let i = 0; i < notches; i++) {
        await page.mouse.wheel(0, -100);
        await new Promise((r) => setTimeout(r, 40));
      }
      const scale = pxPerMs * Math.exp(0.16 * (notches === 2 ? 2 : 5));
      await settledAt(scale, `after ${notches} notches more`);
    }
  });

  test("light theme: the hovered day lies under the bars and inside the track", async () => {
    await page.evaluate(() => localStorage.setItem("tidemarrow.theme", "light"));
    const slot = await newSlotOfAna("Under the highlight", 2 * HOUR_MS);
    await showSlotIn(page, svc, slot);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "light");
    const track = await trackBox(page);

    for (const where of ["the bar", "the track's left edge"]) {
      const { x, y } = await centreOf(bar(page, slot.id));
      const at = where === "the bar" ? { x, y } : { x: track.x + 3, y };
      await page.mouse.move(at.x - 10, at.y);
      await page.mouse.move(at.x, at.y, { steps: 3 });
      const found = await page.evaluate(
        ({ at, bar: barPoint }) => {
          const highlight = [...document.querySelectorAll("[data-timeline-viewport] *")].find(
            (el) => el.getAttribute("style")?.includes("--qv-hover-day"),
          );
          if (!highlight) return null;
          // What shows of it: its box cut by every clipping ancestor.
          let r = highlight.getBoundingClientRect();
          let box = { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
          for (let el = highlight.parentElement; el; el = el.parentElement) {
            const cs = getComputedStyle(el);
            if (cs.overflow === "visible" && cs.overflowX === "visible" && cs.clipPath === "none") continue;
            r = el.getBoundingClientRect();
            box = { left: Math.max(box.left, r.left), right: Math.min(box.right, r.right), top: Math.max(box.top, r.top), bottom: Math.min(box.bottom, r.bottom) };
          }
          // Which is on top over the bar, were the highlight to take the pointer.
          highlight.style.pointerEvents = "auto";
          const top = document.elementFromPoint(barPoint.x, barPoint.y);
          highlight.style.pointerEvents = "";
          return { box, onTop: top?.closest("[data-slot-bar]") ? "bar" : top === highlight ? "highlight" : top?.tagName ?? "nothing", at };
        },
        { at, bar: { x, y } },
      );
      assert.ok(found, `hovering ${where} highlights a day`);
      assert.ok(found.box.right > found.box.left, `the highlight over ${where} shows`);
      assert.ok(found.box.left >= track.x - 0.5 && found.box.right <= track.x + track.width + 0.5, `inside the track (${JSON.stringify(found.box)} vs ${track.x}..${track.x + track.width})`);
      if (where === "the bar") assert.equal(found.onTop, "bar", "the bar lies over the highlight");
    }
    await page.evaluate(() => localStorage.removeItem("tidemarrow.theme"));
  });
});
