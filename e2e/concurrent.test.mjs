// Two people on one timeline at once, each in a browser of their own. Ana
// adds "Style guide" to her row; Bruno, whose page still shows her row as
// it was, drags another of her tasks. His page's old copy of the row must
// not delete her new task: the service refuses the write, his page says so
// and reloads, and "Style guide" stays stored. An undo is such an old copy
// too: a step made before a reload brought in a colleague's task must not
// delete that task either. And a colleague is offered Edit and Delete on
// his own comments, not on hers.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { openBrowser, settled } from "./support/browser.mjs";
import { createSlotFor, firstFreeGapAfter, HOUR_MS, PERSON_IDS, serviceSession, startOf, zonedNow } from "./support/service.mjs";
import {
  anaTimeline,
  bar,
  barIds,
  centreOf,
  dragTo,
  openTimeline,
  panTo,
  popover,
  reloadAt,
  rowMiddleY,
  rowOf,
  showSlot,
  waitForStored,
  xOfTime,
} from "./support/timeline.mjs";

const ANA = PERSON_IDS.Ana;
const STALE = "Someone else changed this timeline meanwhile; it has been reloaded";

describe("two pages on one timeline", () => {
  const ana = anaTimeline();
  const bruno = {};
  // The tasks the tests make in Ana's row, taken away again: the files after
  // this one plan in her free gaps too.
  const made = [];
  before(async () => {
    await ana.open();
    bruno.browser = await openBrowser();
    bruno.svc = await serviceSession("Bruno");
    await bruno.svc.setShowHours(true);
    Object.assign(bruno, await openTimeline(bruno.browser, bruno.svc));
  });
  after(async () => {
    for (const id of made) await ana.svc?.invoke("delete_slot", { slotId: id }).catch(() => {});
    if (bruno.page) await settled(bruno.page);
    await bruno.svc?.setShowHours(false);
    await bruno.browser?.close();
    await ana.close();
    assert.deepEqual(ana.record?.pageErrors ?? [], []);
    assert.deepEqual(bruno.record?.pageErrors ?? [], []);
  });

  test("a stale page's drag is refused with a reload and does not delete a colleague's new task", async () => {
    // Bruno may change Ana's slots: with no departments set up, the seeded
    // people are peers, and his timeline shows her row.
    const brunoSees = await bruno.svc.timeline();
    assert.ok(brunoSees.rows.some((r) => r.assigneeId === ANA), "Bruno's timeline shows Ana's row");

    const dragged = await createSlotFor(ana.svc, ana.zone, ANA, "Drag me");
    made.push(dragged.id);
    // Bruno's page is loaded now and then left alone: its copy of Ana's row goes stale.
    await showSlot(bruno.page, bruno.svc, dragged);

    // Ana adds "Style guide" on her page: a double click on a free gap, then its title.
    const snapshot = await ana.svc.timeline();
    const [gapStart] = firstFreeGapAfter(snapshot, ANA, zonedNow(ana.zone));
    await reloadAt(ana.page, ana.svc, gapStart);
    const known = new Set(await barIds(ana.page, ANA));
    const x = await xOfTime(ana.page, snapshot, gapStart + HOUR_MS / 2);
    await ana.page.mouse.dblclick(x, await rowMiddleY(ana.page, ANA));
    const card = popover(ana.page);
    await card.getByRole("button", { name: "New task", exact: true }).click();
    const title = card.getByRole("textbox", { name: "Title" });
    await title.fill("Style guide");
    await title.press("Enter");
    const withGuide = await waitForStored(ana.svc, (t) => t.slots.some((s) => s.title === "Style guide" && !known.has(s.id)), {
      what: "Ana's new task",
    });
    const guide = withGuide.slots.find((s) => s.title === "Style guide" && !known.has(s.id));
    made.push(guide.id);
    assert.equal(guide.assigneeId, ANA);
    assert.equal(await bar(bruno.page, guide.id).count(), 0, "Bruno's page has not seen it");

    // Bruno drags "Drag me" an hour later within Ana's row.
    const draggedBefore = withGuide.slots.find((s) => s.id === dragged.id);
    const from = await centreOf(bar(bruno.page, dragged.id));
    const hourPx = (from.box.width * HOUR_MS) / dragged.durationMs;
    await dragTo(bruno.page, from, { x: from.x + hourPx, y: from.y });

    // Refused with the text, and his page reloads: the new task is drawn
    // once the view is panned to it (only what is in view is drawn, and the
    // free gap may lie a day away). Panning reads nothing new.
    await bruno.page.getByRole("alert").getByText(STALE, { exact: true }).waitFor();
    await settled(bruno.page);
    await panTo(bruno.page, withGuide, startOf(guide));
    await rowOf(bruno.page, ANA).locator(`[data-slot-bar][data-slot-id="${guide.id}"]`).waitFor();

    const stored = await ana.svc.timeline();
    const keptGuide = stored.slots.find((s) => s.id === guide.id);
    assert.ok(keptGuide, "Style guide is still stored");
    assert.equal(keptGuide.title, "Style guide");
    assert.equal(stored.slots.find((s) => s.id === dragged.id)?.startAt, draggedBefore.startAt, "the drag wrote nothing");
  });
  test("an undo after a reload that brought in a colleague's task does not delete that task", async () => {
    const moved = await createSlotFor(ana.svc, ana.zone, ANA, "Move me back");
    made.push(moved.id);
    // A fresh tab: the undo history starts empty.
    await showSlot(ana.page, ana.svc, moved);

    // Ana drags her task an hour later: the step back is her row as it was.
    const from = await centreOf(bar(ana.page, moved.id));
    const hourPx = (from.box.width * HOUR_MS) / moved.durationMs;
    await dragTo(ana.page, from, { x: from.x + hourPx, y: from.y });
    await waitForStored(ana.svc, (t) => t.slots.find((s) => s.id === moved.id)?.startAt !== moved.startAt, {
      what: "the dragged task",
    });
    await settled(ana.page);
    const afterDrag = (await ana.svc.timeline()).slots.find((s) => s.id === moved.id);

    // Bruno adds a task to Ana's row; her page hears of it when it regains focus.
    const colleagues = await createSlotFor(bruno.svc, ana.zone, ANA, "Bruno's addition");
    made.push(colleagues.id);
    const reloaded = ana.page.waitForResponse((r) => r.url().endsWith("/api/invoke/get_timeline"));
    await ana.page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await reloaded;
    await settled(ana.page);

    await ana.page.keyboard.press("Control+z");
    await settled(ana.page);

    const stored = await ana.svc.timeline();
    const kept = stored.slots.find((s) => s.id === colleagues.id);
    assert.ok(kept, "Bruno's task is still stored");
    assert.equal(kept.title, "Bruno's addition");
    assert.equal(stored.slots.find((s) => s.id === moved.id)?.startAt, afterDrag.startAt, "the old copy of the row was not written");
    await ana.page.getByRole("alert").getByText(STALE, { exact: true }).waitFor();
    await ana.svc.invoke("delete_slot", { slotId: colleagues.id });
    await ana.svc.invoke("delete_slot", { slotId: moved.id });
  });
  test("a colleague's page offers Edit and Delete on its own comments only", async () => {
    const slot = await createSlotFor(ana.svc, ana.zone, ANA, "Talk it over");
    made.push(slot.id);
    await ana.svc.invoke("add_comment", { slotId: slot.id, body: "I, Ana, say no", authorId: ANA });
    await bruno.svc.invoke("add_comment", { slotId: slot.id, body: "Bruno agrees", authorId: PERSON_IDS.Bruno });
    await showSlot(bruno.page, bruno.svc, slot);
    await bar(bruno.page, slot.id).click();
    const card = popover(bruno.page);
    await card.waitFor();
    const actionsOn = async (text) => {
      const comment = card.locator("[data-comment-id]").filter({ hasText: text });
      await comment.hover();
      return comment.getByRole("button", { name: "Comment actions" }).count();
    };
    assert.equal(await actionsOn("Bruno agrees"), 1, "his own comment has its menu");
    assert.equal(await actionsOn("I, Ana, say no"), 0, "Ana's comment has none: he is no admin over her slot");
    await bruno.page.keyboard.press("Escape");
    await ana.svc.invoke("delete_slot", { slotId: slot.id });
  });
});
