// The people column on the real service, set up the way a new team starts:
// the general admin of a fresh install (Ana) makes a department and a lead,
// people nest under them, a branch collapses (and stays so after a reload),
// a department is renamed from its header, a person is dragged among their
// siblings or onto a department header, and the label column's width is
// dragged and kept. Everything the tests change is put back at the end.

import assert from "node:assert/strict";
import { after, before, beforeEach, describe, test } from "node:test";
import { openBrowser, settled } from "./support/browser.mjs";
import { waitForTimeline } from "./support/screens.mjs";
import { createSlotFor, PERSON_IDS, serviceSession } from "./support/service.mjs";
import { nextFrames, openTimeline, rowOf, waitForStored } from "./support/timeline.mjs";

const { Ana: ANA, Bruno: BRUNO, Carla: CARLA } = PERSON_IDS;
const STUDIO = "E2E Studio";
const SPARE = "E2E Spare";

const header = (page, teamId) => page.locator(`[data-department-header="${teamId}"]`);

/** The people column top to bottom: person ids and "dept:<name>" for department headers. */
async function columnOrder(page) {
  return page.evaluate(() => {
    const items = [...document.querySelectorAll("[data-assignee-row], [data-department-header]")].map((el) => ({
      y: el.getBoundingClientRect().top,
      id: el.hasAttribute("data-assignee-row") ? el.getAttribute("data-assignee-row") : `dept:${el.querySelector("span")?.textContent ?? ""}`,
    }));
    return items.sort((a, b) => a.y - b.y).map((i) => i.id);
  });
}

/** Waits until the column shows `want` (the page adopts the service's answer a moment after it is stored). */
async function waitForColumn(page, want, what) {
  const until = Date.now() + 5_000;
  for (;;) {
    const got = await columnOrder(page);
    if (JSON.stringify(got) === JSON.stringify(want) || Date.now() > until) return assert.deepEqual(got, want, what);
    await nextFrames(page);
  }
}

/** Where the avatar of a person's row sits: a press there starts a row drag. */
async function labelPoint(page, personId) {
  const box = await rowOf(page, personId).locator("[data-row-drag]").boundingBox();
  // Left of the person menu's button, which sits at the label's right end.
  return { x: box.x + box.width - 72, y: box.y + 30 };
}

async function dragRow(page, from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x, from.y + 8, { steps: 2 });
  await page.mouse.move(to.x, to.y, { steps: 10 });
  await nextFrames(page);
  await page.mouse.up();
}

async function reload(page) {
  await page.reload();
  await waitForTimeline(page);
  await page.locator("[data-assignee-row]").first().waitFor();
}

describe("people column", () => {
  let browser;
  let ana;
  let studio;
  let spare;
  let originalOrder;
  before(async () => {
    browser = await openBrowser();
    ana = await serviceSession("Ana");
    const start = await ana.timeline();
    originalOrder = start.assignees.map((a) => a.id);
    await ana.invoke("create_team", { name: STUDIO });
    const made = await ana.invoke("create_team", { name: SPARE });
    studio = made.teams.find((t) => t.name === STUDIO).id;
    spare = made.teams.find((t) => t.name === SPARE).id;
  });
  after(async () => {
    // Back to a team without departments, in the seeded order.
    for (const id of [CARLA, BRUNO]) {
      await ana.invoke("set_assignee_lead", { assigneeId: id, leadId: null }).catch(() => {});
      await ana.invoke("set_assignee_admin", { assigneeId: id, admin: false }).catch(() => {});
      await ana.invoke("set_assignee_team", { assigneeId: id, teamId: null }).catch(() => {});
    }
    for (const teamId of [studio, spare]) if (teamId) await ana.invoke("delete_team", { teamId, moves: [] }).catch(() => {});
    if (originalOrder) await ana.invoke("reorder_assignees", { orderedIds: originalOrder }).catch(() => {});
    await browser?.close();
  });

  /** Bruno leads a team in the studio, Carla reports to him; the spare department is empty. */
  async function studioWithLead() {
    await ana.invoke("set_assignee_team", { assigneeId: BRUNO, teamId: studio });
    await ana.invoke("set_assignee_admin", { assigneeId: BRUNO, admin: true });
    await ana.invoke("set_assignee_team", { assigneeId: CARLA, teamId: studio });
    await ana.invoke("set_assignee_lead", { assigneeId: CARLA, leadId: BRUNO });
  }

  let page;
  let record;
  beforeEach(async () => {
    await studioWithLead();
    ({ page, record } = await openTimeline(browser, ana));
  });

  test("people nest under their department and lead, and a collapse survives a reload", async () => {
    assert.deepEqual(await columnOrder(page), [ANA, `dept:${STUDIO}`, BRUNO, CARLA, `dept:${SPARE}`]);
    const indent = async (id) => (await rowOf(page, id).locator("[data-row-drag] span.truncate").first().boundingBox()).x;
    assert.ok((await indent(BRUNO)) > (await indent(ANA)), "the lead is indented inside the department");
    assert.ok((await indent(CARLA)) >= (await indent(BRUNO)) + 16, "a report is indented one level under the lead");
    assert.equal(await rowOf(page, BRUNO).locator("[data-no-lead]").count(), 0, "a lead carries no no-lead mark");

    await rowOf(page, BRUNO).getByRole("button", { name: "Collapse Bruno" }).click();
    assert.deepEqual(await columnOrder(page), [ANA, `dept:${STUDIO}`, BRUNO, `dept:${SPARE}`]);
    assert.deepEqual(JSON.parse(await page.evaluate((k) => localStorage.getItem(k), `qv-collapsed:${ANA}`)), [`lead:${BRUNO}`]);

    await reload(page);
    assert.deepEqual(await columnOrder(page), [ANA, `dept:${STUDIO}`, BRUNO, `dept:${SPARE}`], "the collapse is kept");
    await header(page, studio).getByRole("button", { name: `Collapse ${STUDIO}` }).click();
    assert.deepEqual(await columnOrder(page), [ANA, `dept:${STUDIO}`, `dept:${SPARE}`]);

    await reload(page);
    assert.deepEqual(await columnOrder(page), [ANA, `dept:${STUDIO}`, `dept:${SPARE}`]);
    await header(page, studio).getByRole("button", { name: `Expand ${STUDIO}` }).click();
    await rowOf(page, BRUNO).getByRole("button", { name: "Expand Bruno" }).click();
    assert.deepEqual(await columnOrder(page), [ANA, `dept:${STUDIO}`, BRUNO, CARLA, `dept:${SPARE}`]);
    await settled(page);
    assert.deepEqual(record.pageErrors, []);
  });

  test("searching for a task in a collapsed branch opens the branches above its person", async () => {
    const zone = await ana.zone();
    const task = await createSlotFor(ana, zone, CARLA, "Hidden quokka brief");
    try {
      await page.evaluate(([key, value]) => localStorage.setItem(key, value), [`qv-collapsed:${ANA}`, JSON.stringify([`team:${studio}`, `lead:${BRUNO}`, `team:${spare}`])]);
      await reload(page);
      assert.deepEqual(await columnOrder(page), [ANA, `dept:${STUDIO}`, `dept:${SPARE}`]);
      const search = page.getByRole("textbox", { name: "Search tasks" });
      await search.fill("quokka");
      await search.press("Enter");
      await waitForColumn(page, [ANA, `dept:${STUDIO}`, BRUNO, CARLA, `dept:${SPARE}`]);
      assert.deepEqual(JSON.parse(await page.evaluate((k) => localStorage.getItem(k), `qv-collapsed:${ANA}`)), [`team:${spare}`], "only the keys above Carla are opened");
      await page.locator(`[data-slot-bar][data-slot-id="${task.id}"]`).waitFor();
    } finally {
      await ana.invoke("delete_task", { slotId: task.id }).catch(() => {});
    }
    await settled(page);
    assert.deepEqual(record.pageErrors, []);
  });

  test("a department is renamed from its header; Escape or an unchanged name sends nothing", async () => {
    const renames = [];
    page.on("request", (r) => {
      if (r.url().endsWith("/api/invoke/rename_team")) renames.push(r.postDataJSON());
    });
    const rename = async () => {
      await header(page, studio).hover();
      await page.getByRole("button", { name: `Department actions for ${STUDIO}` }).click();
      const menu = page.getByRole("menu", { name: `Department actions for ${STUDIO}` });
      // A general admin is offered every department action, in this order.
      assert.deepEqual(await menu.getByRole("menuitem").allInnerTexts(), ["Rename…", "New Department…", "New Team…", "Add Employees…", "Department admin…", "Delete department…"]);
      await menu.getByRole("menuitem", { name: "Rename…" }).click();
      return header(page, studio).getByRole("textbox", { name: "Team name" });
    };

    let field = await rename();
    await field.fill("Never stored");
    await field.press("Escape");
    await field.waitFor({ state: "detached" });
    field = await rename();
    await field.press("Enter");
    await field.waitFor({ state: "detached" });
    assert.deepEqual(renames, [], "nothing is sent for Escape or the same name");

    field = await rename();
    assert.equal(await field.getAttribute("maxlength"), "40");
    await field.fill("  E2E Atelier  ");
    await field.press("Enter");
    await waitForStored(ana, (s) => s.teams.find((t) => t.id === studio)?.name === "E2E Atelier", { what: "the new name" });
    await header(page, studio).getByText("E2E Atelier", { exact: true }).waitFor();
    assert.deepEqual(renames, [{ teamId: studio, name: "E2E Atelier" }]);
    await ana.invoke("rename_team", { teamId: studio, name: STUDIO });
    await settled(page);
    assert.deepEqual(record.pageErrors, []);
  });

  test("a person dropped on a department header moves there without a lead; onto another lead's person nothing happens", async () => {
    const writes = [];
    page.on("request", (r) => {
      const name = new URL(r.url()).pathname.split("/").pop();
      if (["reorder_assignees", "set_assignee_team", "set_assignee_lead"].includes(name)) writes.push(name);
    });
    // Carla reports to Bruno; Ana stands outside any department: not her sibling.
    await dragRow(page, await labelPoint(page, CARLA), await labelPoint(page, ANA));
    await settled(page);
    assert.deepEqual(writes, []);
    assert.deepEqual(await columnOrder(page), [ANA, `dept:${STUDIO}`, BRUNO, CARLA, `dept:${SPARE}`]);

    const target = await header(page, spare).boundingBox();
    await dragRow(page, await labelPoint(page, CARLA), { x: target.x + 100, y: target.y + target.height / 2 });
    const stored = await waitForStored(ana, (s) => s.assignees.find((a) => a.id === CARLA)?.teamId === spare, { what: "Carla in the spare department" });
    assert.equal(stored.assignees.find((a) => a.id === CARLA).leadId, "");
    await waitForColumn(page, [ANA, `dept:${STUDIO}`, BRUNO, `dept:${SPARE}`, CARLA]);
    await rowOf(page, CARLA).locator("[data-no-lead]").waitFor();
    assert.equal(await rowOf(page, CARLA).locator("[data-no-lead]").getAttribute("title"), "No team lead — choose one in the menu: Move to");
    await settled(page);
    assert.deepEqual(record.pageErrors, []);
  });

  test("only people the viewer manages can be dragged", async () => {
    // Bruno leads Carla's team: he manages her, not himself.
    const bruno = await serviceSession("Bruno");
    ({ page, record } = await openTimeline(browser, bruno));
    const writes = [];
    page.on("request", (r) => {
      const name = new URL(r.url()).pathname.split("/").pop();
      if (["reorder_assignees", "set_assignee_team", "set_assignee_lead"].includes(name)) writes.push(name);
    });
    const lifted = (id) => page.locator(`[data-column-item="${id}"]`).evaluate((el) => el.style.transform);
    const pressAndMove = async (id) => {
      const from = await labelPoint(page, id);
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(from.x, from.y + 60, { steps: 6 });
      await nextFrames(page);
    };
    await pressAndMove(BRUNO);
    assert.equal(await lifted(BRUNO), "", "his own row does not move");
    await page.mouse.up();
    await pressAndMove(CARLA);
    assert.equal(await lifted(CARLA), "translateY(60px)", "the row of a report follows the pointer");
    await page.keyboard.press("Escape");
    assert.equal(await lifted(CARLA), "", "Escape puts it back");
    await page.mouse.up();
    await settled(page);
    assert.deepEqual(writes, []);
    assert.deepEqual(record.pageErrors, []);
  });

  test("a person dragged onto a sibling takes the sibling's place, and the order is stored", async () => {
    await ana.invoke("set_assignee_lead", { assigneeId: CARLA, leadId: null });
    await reload(page);
    assert.deepEqual(await columnOrder(page), [ANA, `dept:${STUDIO}`, BRUNO, CARLA, `dept:${SPARE}`]);
    await dragRow(page, await labelPoint(page, CARLA), await labelPoint(page, BRUNO));
    assert.deepEqual(await columnOrder(page), [ANA, `dept:${STUDIO}`, CARLA, BRUNO, `dept:${SPARE}`], "shown at once");
    const stored = await waitForStored(
      ana,
      (s) => {
        const ids = s.assignees.map((a) => a.id);
        return ids.indexOf(CARLA) < ids.indexOf(BRUNO);
      },
      { what: "Carla before Bruno" },
    );
    assert.ok(stored.assignees.every((a) => a.teamId !== "" || a.id === ANA));
    await reload(page);
    assert.deepEqual(await columnOrder(page), [ANA, `dept:${STUDIO}`, CARLA, BRUNO, `dept:${SPARE}`]);
    await ana.invoke("reorder_assignees", { orderedIds: originalOrder });
    await settled(page);
    assert.deepEqual(record.pageErrors, []);
  });

  test("the label column's width follows its handle, stays within bounds and survives a reload", async () => {
    const labelWidth = async () => (await rowOf(page, ANA).locator("[data-row-drag]").boundingBox()).width;
    assert.equal(await labelWidth(), 312);
    const handle = page.getByRole("separator", { name: "Resize sidebar" });
    const box = await handle.boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + 200;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 50, y, { steps: 3 });
    await page.mouse.move(x + 100, y, { steps: 3 });
    await page.mouse.up();
    assert.equal(await labelWidth(), 412);
    assert.equal(await handle.getAttribute("aria-valuenow"), "412");
    assert.equal(await page.evaluate(() => localStorage.getItem("tidemarrow.sidebarWidth")), "412");
    assert.equal(await rowOf(page, BRUNO).locator("[data-row-drag]").evaluate((el) => el.getBoundingClientRect().width), 412, "every row follows");

    await reload(page);
    assert.equal(await labelWidth(), 412, "kept after a reload");

    // Dragged far past the bound it stops at 560; arrows step by 16; a double-click gives the default.
    const again = await handle.boundingBox();
    await page.mouse.move(again.x + 4, again.y + 200);
    await page.mouse.down();
    await page.mouse.move(again.x + 600, again.y + 200, { steps: 4 });
    await page.mouse.up();
    assert.equal(await labelWidth(), 560);
    await handle.focus();
    await page.keyboard.press("ArrowLeft");
    assert.equal(await labelWidth(), 544);
    await handle.dblclick();
    assert.equal(await labelWidth(), 312);
    await settled(page);
    assert.deepEqual(record.pageErrors, []);
  });
});
