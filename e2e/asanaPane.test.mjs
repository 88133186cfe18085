// The Asana pane as the page drives it. A slot is made on the real service
// and shown to the page as linked to an Asana task (its snapshots are
// rewritten on their way in), so no Asana server is needed. In a plain
// browser the slot opens its details like any other; with a stand-in for the
// desktop shell's window channel (installed before the page runs) it opens
// the pane, whose commands to the shell the stand-in records.

import assert from "node:assert/strict";
import { after, afterEach, before, describe, test } from "node:test";
import { fakeShell } from "./support/fakeShell.mjs";
import { openBrowser, SERVICE_URL, settled, testNow } from "./support/browser.mjs";
import { waitForTimeline } from "./support/screens.mjs";
import { createSlotFor, PERSON_IDS, serviceSession, startOf, zonedNow } from "./support/service.mjs";
import { bar, nextFrames, panTo, popover } from "./support/timeline.mjs";

const ANA = PERSON_IDS.Ana;
const GID = "1209876543210";
const TASK_URL = `https://app.asana.com/0/0/${GID}/f`;
const PANE_COMMANDS = ["asana_pane_open", "asana_pane_bounds", "asana_pane_visible", "asana_pane_close"];

// The pane's commands, keeping awake and the plugins succeed.
const SHELL_ANSWERS = { names: ["set_keep_awake"], prefixes: ["asana_pane_", "plugin:"] };

const pane = (page) => page.getByRole("complementary", { name: "Asana task" });
const paneBody = (page) => page.locator("[data-asana-pane-body]");
const shellCalls = (page, name) => page.evaluate((n) => window.__shellCalls.filter((c) => c.name === n).map((c) => c.args), name);

describe("Asana pane", () => {
  let browser;
  let svc;
  let zone;
  let slot;
  before(async () => {
    browser = await openBrowser();
    svc = await serviceSession("Ana");
    zone = await svc.zone();
    await svc.setShowHours(true);
    slot = await createSlotFor(svc, zone, ANA, "Asana linked task");
  });
  after(async () => {
    if (slot) await svc.invoke("delete_task", { slotId: slot.id }).catch(() => {});
    await svc?.setShowHours(false);
    await browser?.close();
  });

  let current;
  afterEach(async () => {
    if (current) await settled(current.page);
    assert.deepEqual(current?.record.pageErrors ?? [], []);
    current = null;
  });

  /**
   * Ana's timeline with the slot in view, the slot linked to the Asana task
   * in every snapshot the page reads; with the shell stand-in when asked.
   */
  async function open({ shell, clock = false, at = slot }) {
    const { page, record } = await browser.freshPage();
    current = { page, record };
    page.setDefaultTimeout(10_000);
    // Run on from the file's instant, so that the page and the service agree on the day.
    if (clock) await page.clock.install({ time: testNow() });
    if (shell) await page.addInitScript(fakeShell, SHELL_ANSWERS);
    await page.route("**/api/invoke/**", async (route) => {
      try {
        const response = await route.fetch();
        const text = await response.text();
        let reply;
        try {
          reply = JSON.parse(text);
        } catch {
          return await route.fulfill({ response, body: text });
        }
        for (const s of reply?.ok?.slots ?? []) if (s.id === slot.id) s.asanaGid = GID;
        return await route.fulfill({ response, body: JSON.stringify(reply) });
      } catch (error) {
        // A page closed by the next test, or by the browser closing at the
        // end, may have had a reply on its way: nobody is left to read it.
        if (page.isClosed() || /has been (disposed|closed)/.test(String(error?.message))) return;
        throw error;
      }
    });
    const sent = [];
    page.on("request", (request) => {
      const path = new URL(request.url()).pathname;
      if (path.startsWith("/api/invoke/")) sent.push({ name: path.slice("/api/invoke/".length), args: JSON.parse(request.postData() || "{}") });
    });
    await page.evaluate((token) => localStorage.setItem("tidemarrow.sessionToken", token), svc.token);
    await page.goto(SERVICE_URL);
    await waitForTimeline(page);
    await page.locator("[data-slot-bar]").first().waitFor();
    await panTo(page, await svc.timeline(), startOf(at));
    await bar(page, at.id).waitFor();
    return { page, record, sent };
  }

  test("in a plain browser an Asana slot opens its details, and no pane command is sent", async () => {
    const { page, sent } = await open({ shell: false });
    await bar(page, slot.id).click();
    await popover(page).waitFor();
    await nextFrames(page);
    assert.equal(await pane(page).count(), 0, "no pane outside the desktop shell");
    assert.deepEqual(sent.filter((c) => PANE_COMMANDS.includes(c.name)), []);
    await page.keyboard.press("Escape");
    await popover(page).waitFor({ state: "detached" });
  });

  test("in the shell the slot opens the pane at its body's rectangle; a dialog hides it, Escape closes it", async () => {
    const { page } = await open({ shell: true });
    await bar(page, slot.id).click();
    await pane(page).waitFor();
    await page.waitForFunction(() => window.__shellCalls.some((c) => c.name === "asana_pane_open"));
    assert.equal(await popover(page).count(), 0, "the pane shows the task instead of the details");
    assert.match(await pane(page).innerText(), /Pending/);

    const [opened] = await shellCalls(page, "asana_pane_open");
    const body = await paneBody(page).boundingBox();
    assert.equal(opened.url, TASK_URL);
    assert.deepEqual(
      { x: opened.x, y: opened.y, width: opened.width, height: opened.height },
      { x: Math.round(body.x), y: Math.round(body.y), width: Math.round(body.x + body.width) - Math.round(body.x), height: Math.round(body.y + body.height) - Math.round(body.y) },
      "placed over the placeholder's body in CSS pixels",
    );
    assert.ok(opened.width > 300 && opened.height > 300, "the body has room");
    await nextFrames(page);
    assert.deepEqual(await shellCalls(page, "asana_pane_visible"), [], "shown at opening without a visibility call");
    assert.equal(await paneBody(page).innerText(), "", "the placeholder is empty while the view shows");

    // A confirmation over the pane hides the native view; Escape then only closes the card.
    await pane(page).getByRole("button", { name: "Delete" }).click();
    await page.getByText("Delete this task").waitFor();
    await page.waitForFunction(() => window.__shellCalls.some((c) => c.name === "asana_pane_visible"));
    assert.deepEqual(await shellCalls(page, "asana_pane_visible"), [{ visible: false }]);
    await paneBody(page).getByText("Asana").waitFor();
    await page.keyboard.press("Escape");
    await page.getByText("Delete this task").waitFor({ state: "detached" });
    await page.waitForFunction(() => window.__shellCalls.filter((c) => c.name === "asana_pane_visible").length === 2);
    assert.deepEqual(await shellCalls(page, "asana_pane_visible"), [{ visible: false }, { visible: true }]);
    assert.equal(await pane(page).count(), 1, "Escape over the card leaves the pane open");
    assert.deepEqual(await shellCalls(page, "asana_pane_close"), []);

    // Escape with nothing over the pane closes it.
    await page.keyboard.press("Escape");
    await pane(page).waitFor({ state: "detached" });
    await page.waitForFunction(() => window.__shellCalls.some((c) => c.name === "asana_pane_close"));
    assert.equal((await shellCalls(page, "asana_pane_close")).length, 1);
    assert.ok(await svc.slot(slot.id), "closing deletes nothing");
  });

  test("the window's size change moves the view with the body", async () => {
    const { page } = await open({ shell: true });
    await bar(page, slot.id).click();
    await pane(page).waitFor();
    await page.waitForFunction(() => window.__shellCalls.some((c) => c.name === "asana_pane_open"));
    const size = page.viewportSize();
    // Opening places the view too: only a placing after the resize counts.
    await nextFrames(page);
    const placedBefore = (await shellCalls(page, "asana_pane_bounds")).length;
    await page.setViewportSize({ width: size.width - 200, height: size.height - 100 });
    await page.waitForFunction(
      (n) => window.__shellCalls.filter((c) => c.name === "asana_pane_bounds").length > n,
      placedBefore,
    );
    await nextFrames(page);
    const bounds = (await shellCalls(page, "asana_pane_bounds")).at(-1);
    const body = await paneBody(page).boundingBox();
    assert.equal(bounds.x, Math.round(body.x));
    assert.equal(bounds.height, Math.round(body.y + body.height) - Math.round(body.y));
    await page.setViewportSize(size);
    await page.keyboard.press("Escape");
    await pane(page).waitFor({ state: "detached" });
  });

  /** The pane open on the slot in the shell, its view placed; the page's clock in the test's hand when asked. */
  async function openPane({ clock = false } = {}) {
    const opened = await open({ shell: true, clock });
    await bar(opened.page, slot.id).click();
    await pane(opened.page).waitFor();
    await opened.page.waitForFunction(() => window.__shellCalls.some((c) => c.name === "asana_pane_open"));
    return opened;
  }
  const visibilities = (page) => shellCalls(page, "asana_pane_visible").then((l) => l.map((c) => c.visible));
  const untilVisibilities = (page, n) => page.waitForFunction((k) => window.__shellCalls.filter((c) => c.name === "asana_pane_visible").length >= k, n);

  test("the length menu hides the view while it is open; a new length re-plans the whole task", async () => {
    const { page } = await openPane();
    const lengthButton = pane(page).getByRole("button", { name: "2h" });
    await lengthButton.click();
    const menu = page.getByRole("menu", { name: "Change duration" });
    await menu.waitFor();
    assert.equal(await menu.getByRole("menuitemradio", { checked: true }).innerText(), "2h", "the current length is the chosen one");
    await untilVisibilities(page, 1);

    // Escape closes the menu, not the pane.
    await page.keyboard.press("Escape");
    await menu.waitFor({ state: "detached" });
    await untilVisibilities(page, 2);
    assert.deepEqual(await visibilities(page), [false, true]);
    assert.equal(await pane(page).count(), 1);

    await lengthButton.click();
    await menu.getByRole("menuitemradio", { name: "3h", exact: true }).click();
    await menu.waitFor({ state: "detached" });
    await waitForStoredLength(3 * 60 * 60_000);
    await pane(page).getByRole("button", { name: "3h" }).waitFor();
    await untilVisibilities(page, 4);
    assert.deepEqual(await visibilities(page), [false, true, false, true]);
    await page.keyboard.press("Escape");
    await pane(page).waitFor({ state: "detached" });
  });

  async function waitForStoredLength(ms) {
    const until = Date.now() + 5_000;
    for (;;) {
      const stored = await svc.timeline();
      const total = stored.slots.filter((s) => s.id === slot.id || s.partOf === slot.id).reduce((sum, s) => sum + s.durationMs, 0);
      if (total === ms) return;
      if (Date.now() > until) throw new Error(`the task's stored length is ${total}, not ${ms}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  test("dragging the pane's edge hides the view, widens the pane and keeps the width", async () => {
    const { page } = await openPane();
    const handle = pane(page).getByRole("separator");
    assert.equal(await handle.getAttribute("aria-valuenow"), "540");
    const box = await handle.boundingBox();
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + 3, y);
    await page.mouse.down();
    await page.mouse.move(box.x - 20, y, { steps: 4 });
    await page.mouse.move(box.x - 37, y, { steps: 4 });
    await paneBody(page).getByText("Resizing…").waitFor();
    await untilVisibilities(page, 1);
    await page.mouse.up();
    await untilVisibilities(page, 2);
    assert.deepEqual(await visibilities(page), [false, true]);
    assert.equal(await handle.getAttribute("aria-valuenow"), "580");
    assert.equal(await page.evaluate(() => localStorage.getItem("tidemarrow.asanaPaneWidth")), "580");
    const body = await paneBody(page).boundingBox();
    const bodyWidth = Math.round(body.x + body.width) - Math.round(body.x);
    assert.ok(bodyWidth > 570, "the body widens with the pane");
    await page.waitForFunction((w) => window.__shellCalls.some((c) => c.name === "asana_pane_bounds" && c.args.width === w), bodyWidth);

    await handle.dblclick();
    await page.waitForFunction(() => localStorage.getItem("tidemarrow.asanaPaneWidth") === "540");
    await page.keyboard.press("Escape");
    await pane(page).waitFor({ state: "detached" });
  });

  test("a plain primary click on an empty spot of a row's track closes the pane, other presses there do not", async () => {
    // The page's clock, so that the test can run it past the double-click
    // interval that a first click's close waits out.
    const { page } = await openPane({ clock: true });
    // An empty spot of a row's track in view: inside the track, on no bar.
    const emptySpot = () => page.evaluate(() => {
      for (const track of document.querySelectorAll("[data-row-track]")) {
        const r = track.getBoundingClientRect();
        for (const fy of [0.5, 0.25, 0.75]) {
          const y = r.top + r.height * fy;
          for (let x = r.left + 5; x < r.right - 5; x += 7) {
            const el = document.elementFromPoint(x, y);
            if (el && el.closest("[data-row-track]") === track && !el.closest("[data-slot-bar]")) return { x, y };
          }
        }
      }
      return null;
    });
    const spot = await emptySpot();
    assert.ok(spot, "a track has an empty spot in view");

    await page.mouse.click(spot.x, spot.y, { button: "right" });
    await page.mouse.move(spot.x, spot.y);
    await page.mouse.down();
    await page.mouse.move(spot.x + 4, spot.y);
    await page.mouse.up();
    // The open pane narrows the track; the bar's left end is still in sight.
    await bar(page, slot.id).click({ position: { x: 4, y: 6 } });
    await nextFrames(page);
    assert.equal(await pane(page).count(), 1, "a right click, a 4 px move or a bar click leaves the pane open");
    assert.deepEqual(await shellCalls(page, "asana_pane_close"), []);

    // A double click there leaves it open, whatever it does on the track
    // (on a free gap it makes a slot, which goes again).
    const known = new Set((await svc.timeline()).slots.map((s) => s.id));
    await page.mouse.dblclick(spot.x, spot.y);
    // Past the interval (500 ms) after which the first click's close, had the second not dropped it, would run.
    await page.clock.runFor(800);
    await settled(page);
    assert.equal(await pane(page).count(), 1, "a double click leaves the pane open");
    assert.deepEqual(await shellCalls(page, "asana_pane_close"), []);
    for (const s of (await svc.timeline()).slots) if (!known.has(s.id)) await svc.invoke("delete_slot", { slotId: s.id }).catch(() => {});
    if (await popover(page).count()) {
      await page.keyboard.press("Escape");
      await popover(page).waitFor({ state: "detached" });
    }
    assert.equal(await pane(page).count(), 1);

    // A single plain click closes it, once no second click has come. The slot
    // the double click made was deleted behind the page's back, so its bar
    // may still be drawn there: the click goes to a spot that is empty now.
    const emptyNow = await emptySpot();
    assert.ok(emptyNow, "a track still has an empty spot in view");
    await page.mouse.click(emptyNow.x, emptyNow.y);
    await pane(page).waitFor({ state: "detached" });
    await page.waitForFunction(() => window.__shellCalls.filter((c) => c.name === "asana_pane_close").length === 1);
  });

  test("Asana links in a description open the pane, on the slot of that task when there is one; other links go outside", async () => {
    const OTHER_TASK = "https://app.asana.com/0/1200000000001/1200000000002/f";
    const ELSEWHERE = "https://example.com/elsewhere";
    const notes = await createSlotFor(svc, zone, ANA, "Notes with links");
    try {
      await svc.invoke("update_slot", {
        slotId: notes.id,
        patch: {
          description: `<p>See <a href="${TASK_URL}">the linked task</a>, <a href="${OTHER_TASK}">a task of nobody here</a> and <a href="${ELSEWHERE}">the site</a>.</p>`,
        },
      });
      const { page } = await open({ shell: true, at: notes });
      const card = async () => {
        await bar(page, notes.id).click();
        await popover(page).waitFor();
        return popover(page);
      };
      const opened = () => shellCalls(page, "asana_pane_open").then((l) => l.map((c) => c.url));

      // The linked task: the card closes and the pane shows that slot.
      await (await card()).getByText("the linked task").click();
      await pane(page).waitFor();
      await popover(page).waitFor({ state: "detached" });
      await page.waitForFunction(() => window.__shellCalls.some((c) => c.name === "asana_pane_open"));
      assert.deepEqual(await opened(), [TASK_URL]);
      assert.match(await pane(page).innerText(), /Pending/);
      assert.equal(await pane(page).getByRole("button", { name: "Start" }).count(), 1, "the strip of the task's slot");
      await page.keyboard.press("Escape");
      await pane(page).waitFor({ state: "detached" });

      // A task no slot carries: the pane shows the page under Asana's name.
      await (await card()).getByText("a task of nobody here").click();
      await pane(page).waitFor();
      await page.waitForFunction(() => window.__shellCalls.filter((c) => c.name === "asana_pane_open").length === 2);
      assert.deepEqual(await opened(), [TASK_URL, OTHER_TASK]);
      assert.equal((await pane(page).innerText()).trim(), "Asana");
      await page.keyboard.press("Escape");
      await pane(page).waitFor({ state: "detached" });

      // Any other web link goes to the system through the opener, not to the pane.
      await (await card()).getByText("the site").click();
      await page.waitForFunction(() => window.__shellCalls.some((c) => c.name === "plugin:opener|open_url"));
      assert.deepEqual(await shellCalls(page, "plugin:opener|open_url"), [{ url: ELSEWHERE }]);
      assert.equal(await pane(page).count(), 0);
      assert.equal((await opened()).length, 2);
      await page.keyboard.press("Escape");
      await popover(page).waitFor({ state: "detached" });
    } finally {
      await svc.invoke("delete_task", { slotId: notes.id }).catch(() => {});
    }
  });

  test("while the task shows it is looked up every 30 seconds, and once more when the pane closes", async () => {
    const { page, sent } = await open({ shell: true, clock: true });
    await bar(page, slot.id).click();
    await pane(page).waitFor();
    const checks = () => sent.filter((c) => c.name === "asana_check_task");
    await nextFrames(page);
    assert.deepEqual(checks(), [], "no check at opening");

    await page.clock.fastForward("00:29");
    await nextFrames(page);
    assert.deepEqual(checks(), [], "not before 30 seconds");
    await page.clock.fastForward("00:02");
    await waitFor(() => checks().length === 1);
    assert.equal(checks()[0].args.taskGid, GID);
    assert.equal(typeof checks()[0].args.nowMs, "number");
    await page.clock.fastForward("00:30");
    await waitFor(() => checks().length === 2);

    await page.keyboard.press("Escape");
    await pane(page).waitFor({ state: "detached" });
    await waitFor(() => checks().length === 3);
    await page.clock.fastForward("01:00");
    await nextFrames(page);
    assert.equal(checks().length, 3, "no checks once the pane is closed");
  });

  // Last: "Yes" starts the slot.
  test("five minutes on one's own task in the pane ask whether one works on it, over the pane, hiding its view", async () => {
    const { page, sent } = await open({ shell: true, clock: true });
    await bar(page, slot.id).click();
    await pane(page).waitFor();
    const openedAt = await page.evaluate(() => Date.now());
    const question = page.locator("[data-popup]").filter({ hasText: "Are you working on" });
    await page.clock.fastForward("04:55");
    await nextFrames(page);
    assert.equal(await question.count(), 0, "not before five minutes");
    await page.clock.fastForward("00:10");
    await question.waitFor();
    assert.match(await question.innerText(), /Are you working on Asana linked task\?/);

    // Asked beside the pane, whose native view gives way to it.
    const card = await question.locator("form").boundingBox();
    const aside = await pane(page).boundingBox();
    assert.ok(card.x + card.width > aside.x && card.x < aside.x + aside.width, `the question (${card.x}) stands at the pane (${aside.x})`);
    await page.waitForFunction(() => window.__shellCalls.some((c) => c.name === "asana_pane_visible"));
    assert.deepEqual(await shellCalls(page, "asana_pane_visible"), [{ visible: false }]);

    await question.getByRole("button", { name: "Yes" }).click();
    await question.waitFor({ state: "detached" });
    await waitFor(() => sent.some((c) => c.name === "start_slot_from"));
    const [start] = sent.filter((c) => c.name === "start_slot_from");
    assert.equal(start.args.slotId, slot.id);
    assert.ok(Number.isInteger(start.args.atMs));
    assert.ok(Math.abs(start.args.atMs - zonedNow(zone, openedAt)) < 2_000, "from when the pane opened, in zoned ms");
    await page.waitForFunction(() => window.__shellCalls.filter((c) => c.name === "asana_pane_visible").length === 2);
    assert.deepEqual(await shellCalls(page, "asana_pane_visible"), [{ visible: false }, { visible: true }]);
    await page.keyboard.press("Escape");
    await pane(page).waitFor({ state: "detached" });
  });
});

async function waitFor(check, timeout = 5_000) {
  const until = Date.now() + timeout;
  while (!check()) {
    if (Date.now() > until) throw new Error("timed out");
    await new Promise((r) => setTimeout(r, 50));
  }
}
