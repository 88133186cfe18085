// A new team's first day on the real service, as its people meet it: the
// general admin of a fresh install makes the first department from the page
// and moves someone into it; a person who has never changed the view makes
// a task in the view they start in; "Start" on a later task keeps the
// started bar in sight. Everything the tests change is put back.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { openBrowser, settled } from "./support/browser.mjs";
import { createSlotFor, firstFreeGapAfter, HOUR_MS, PERSON_IDS, serviceSession, startOf, zonedNow } from "./support/service.mjs";
import {
  anaTimeline,
  bar,
  nextFrames,
  openTimeline,
  popover,
  rowMiddleY,
  showSlot,
  trackBox,
  waitForStored,
  xOfTime,
} from "./support/timeline.mjs";

const { Ana: ANA, Bruno: BRUNO, Carla: CARLA } = PERSON_IDS;

describe("the first department", () => {
  let browser, ana, page, record, order;
  before(async () => {
    browser = await openBrowser();
    ana = await serviceSession("Ana");
    order = (await ana.timeline()).assignees.map((a) => a.id);
  });
  after(async () => {
    // Back to a team without departments, in the seeded order the later suites expect.
    await ana.invoke("set_assignee_team", { assigneeId: BRUNO, teamId: null }).catch(() => {});
    const { teams } = await ana.timeline();
    for (const t of teams) await ana.invoke("delete_team", { teamId: t.id, moves: [] }).catch(() => {});
    if (order) await ana.invoke("reorder_assignees", { orderedIds: order }).catch(() => {});
    await browser?.close();
  });

  test("on a file without departments Ana makes one from Bruno's Move to, then moves him into it", async () => {
    assert.deepEqual((await ana.timeline()).teams, [], "a fresh file has no departments");
    ({ page, record } = await openTimeline(browser, ana));

    const openMoveTo = async () => {
      await page.getByRole("button", { name: "Profile actions for Bruno" }).click({ force: true });
      await page.getByRole("menu", { name: "Profile actions for Bruno" }).getByRole("menuitem", { name: "Move to" }).hover();
      return page.getByRole("menu", { name: "Move to" });
    };
    const submenu = await openMoveTo();
    const box = await submenu.boundingBox();
    assert.ok(box && box.height >= 40, `the submenu offers something (${box?.width} × ${box?.height} px)`);
    await submenu.getByRole("menuitem", { name: "New Department…" }).click();

    const dialog = page.locator("form").filter({ hasText: "New Department" });
    await dialog.getByPlaceholder("Department name").fill("Studio");
    await dialog.getByRole("button", { name: "Create" }).click();
    const made = await waitForStored(ana, (s) => s.teams.some((t) => t.name === "Studio"), { what: "the new department" });
    const studio = made.teams.find((t) => t.name === "Studio").id;
    await page.locator(`[data-department-header="${studio}"]`).waitFor();

    await (await openMoveTo()).getByRole("menuitem", { name: "Studio" }).click();
    await waitForStored(ana, (s) => s.assignees.find((a) => a.id === BRUNO)?.teamId === studio, { what: "Bruno in the department" });
    await settled(page);
    assert.deepEqual(record.pageErrors, []);
  });
});

describe("a task in the view one starts in", () => {
  let browser, carla, made;
  before(async () => {
    browser = await openBrowser();
    carla = await serviceSession("Carla");
    await carla.setShowHours(false);
  });
  after(async () => {
    if (made) await carla.invoke("delete_slot", { slotId: made }).catch(() => {});
    await browser?.close();
  });

  test("Carla signs in to the day view and double-clicks an empty working stretch to make a task", async () => {
    const { page, record } = await openTimeline(browser, "Carla");
    const zone = await carla.zone();
    const snapshot = await carla.timeline();
    const [from, to] = firstFreeGapAfter(snapshot, CARLA, zonedNow(zone), HOUR_MS);
    const track = await trackBox(page);
    const y = await rowMiddleY(page, CARLA);
    const left = await xOfTime(page, snapshot, from);
    const right = await xOfTime(page, snapshot, to);
    assert.ok(left != null && right != null && left > track.x && right < track.x + track.width, "the free stretch is in view");

    // A person's pointer rests a moment on the Offline bar before the
    // stretch (long enough for its edge handle to show), then goes on into
    // the stretch and double-clicks there.
    const x = (left + right) / 2;
    await page.mouse.move(left - 6, y, { steps: 4 });
    const resting = await page.evaluate(([px, py]) => document.elementFromPoint(px, py)?.closest("[data-slot-bar]")?.dataset.slotId ?? null, [left - 6, y]);
    assert.ok(resting, "the pointer rests on the bar before the stretch");
    await bar(page, resting).locator("[data-slot-handle]").first().waitFor({ timeout: 5_000 });
    await page.mouse.move(x, y, { steps: 4 });
    await page.mouse.dblclick(x, y);
    const stored = await waitForStored(carla, (s) => s.slots.some((x) => x.assigneeId === CARLA && x.title === "New task"), {
      what: "the new task",
    });
    const task = stored.slots.find((s) => s.assigneeId === CARLA && s.title === "New task");
    made = task.id;
    assert.ok(startOf(task) >= from && startOf(task) < to, "laid in the stretch double-clicked");
    await bar(page, task.id).waitFor();
    await settled(page);
    assert.deepEqual(record.pageErrors, []);
  });
});

describe("the ruler and bars of the day view", () => {
  let browser;
  before(async () => (browser = await openBrowser()));
  after(async () => browser?.close());

  test("keeps its labels inside the track: the page is no wider than the window, no label runs into the people column", async () => {
    const { page, record } = await openTimeline(browser, "Carla");
    const width = await page.evaluate(() => ({ doc: document.documentElement.scrollWidth, win: window.innerWidth }));
    assert.ok(width.doc <= width.win, `the document (${width.doc} px) fits the window (${width.win} px)`);

    // A label brought to the track's left end, its middle 8 px inside it.
    const ruler = await page.locator("[data-scale]").boundingBox();
    const labels = page.locator("[data-scale] .timeline-date-label");
    const first = await labels.first().boundingBox();
    const track = await trackBox(page);
    await page.mouse.move(track.x + track.width / 2, track.y + 10);
    await page.mouse.wheel(first.x + first.width / 2 - (ruler.x + 8), 0);
    const moved = await labels.first().boundingBox();
    assert.ok(Math.abs(moved.x + moved.width / 2 - (ruler.x + 8)) < 3, "the label stands at the track's left end");
    const y = moved.y + moved.height / 2;
    const intoColumn = await page.evaluate(
      ({ x, y }) => document.elementFromPoint(x, y)?.closest(".timeline-date-label") != null,
      { x: ruler.x - 6, y },
    );
    assert.equal(intoColumn, false, "the people column's header shows no part of a ruler label");
    assert.deepEqual(record.pageErrors, []);
  });

  test("a double-click on a bar selects none of its text", async () => {
    const { page, record } = await openTimeline(browser, "Carla");
    const labelled = page.locator("[data-slot-bar]").filter({ hasText: "Offline" }).first();
    const box = await labelled.locator("span").first().boundingBox();
    await page.mouse.dblclick(box.x + box.width / 2, box.y + box.height / 2);
    assert.equal(await page.evaluate(() => String(window.getSelection())), "");
    assert.deepEqual(record.pageErrors, []);
  });
});

describe("Start on a later task", () => {
  const session = anaTimeline();
  let made;
  before(() => session.open());
  after(async () => {
    if (made) await session.svc.invoke("delete_slot", { slotId: made }).catch(() => {});
    await session.close();
  });

  test("the view follows the started task, so its bar stays in sight", async () => {
    const { svc, zone, page } = session;
    const slot = await createSlotFor(svc, zone, ANA, "Start me", 2 * HOUR_MS);
    made = slot.id;
    await showSlot(page, svc, slot);
    await bar(page, slot.id).click();
    await popover(page).getByRole("button", { name: "Start", exact: true }).click();
    await waitForStored(svc, (s) => s.slots.some((x) => x.id === slot.id && x.status === "started"), { what: "the start" });

    const track = await trackBox(page);
    const until = Date.now() + 5_000;
    let box = null;
    for (;;) {
      box = await bar(page, slot.id).boundingBox().catch(() => null);
      if (box && box.x + box.width > track.x && box.x < track.x + track.width) break;
      assert.ok(Date.now() < until, `the started bar is in the track (${box ? `${box.x}..${box.x + box.width}` : "not drawn"})`);
      await nextFrames(page);
    }
    assert.deepEqual(session.record.pageErrors, []);
  });
});
