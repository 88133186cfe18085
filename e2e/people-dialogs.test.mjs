// The person menu and the people and department dialogs on the real
// service: who sees the menu, "Move to" and the Admin switch, the delete and
// claim dialogs, and the department dialogs of a general admin. Every test
// starts from the seeded people without departments (Ana, the general admin
// of a fresh install, sets up the roles) and the file puts that back.

import assert from "node:assert/strict";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";
import { openBrowser, settled } from "./support/browser.mjs";
import { PERSON_IDS, serviceSession } from "./support/service.mjs";
import { openTimeline, rowOf } from "./support/timeline.mjs";

const { Ana: ANA, Bruno: BRUNO, Carla: CARLA } = PERSON_IDS;

const trigger = (page, personId) => rowOf(page, personId).locator("[data-profile-trigger]");
const personMenu = (page) => page.locator('[role="menu"][data-options-menu]:not([data-team-submenu])');
const submenu = (page) => page.locator("[data-team-submenu]");
const dialog = (page) => page.locator("[data-popup] form");

async function openMenu(page, personId, name) {
  await rowOf(page, personId).hover();
  await trigger(page, personId).click();
  const menu = page.getByRole("menu", { name: `Profile actions for ${name}` });
  await menu.waitFor();
  return menu;
}

/** The items of an open menu as "label" or "label (disabled)". */
async function itemTexts(menu) {
  return menu.locator('[role="menuitem"], [role="menuitemcheckbox"]').evaluateAll((els) =>
    els.map((el) => `${el.textContent.trim()}${el.disabled ? " (disabled)" : ""}`),
  );
}

/** Back to the seeded people: no department, no lead, no team admin, no departments, the first order. */
async function resetPeople(ana, order) {
  // Leads first: a lead with reports cannot leave their department.
  const others = (await ana.timeline()).assignees.filter((p) => p.id !== ANA);
  for (const p of others) if (p.leadId !== "") await ana.invoke("set_assignee_lead", { assigneeId: p.id, leadId: null });
  for (const p of others) if (p.admin) await ana.invoke("set_assignee_admin", { assigneeId: p.id, admin: false });
  for (const p of others) if (p.teamId !== "") await ana.invoke("set_assignee_team", { assigneeId: p.id, teamId: null });
  let snap = await ana.timeline();
  for (const t of snap.teams) await ana.invoke("delete_team", { teamId: t.id, moves: [] });
  await ana.invoke("reorder_assignees", { orderedIds: order });
  snap = await ana.timeline();
  assert.deepEqual(snap.teams, [], "no departments are left");
  assert.deepEqual(snap.assignees.map((a) => a.id), order, "the people are in their first order");
}

/** Studio, with Bruno leading Carla in it. */
async function studioWithBrunoLeadingCarla(ana) {
  let snap = await ana.invoke("create_team", { name: "Studio", assigneeId: BRUNO });
  const studio = snap.teams.find((t) => t.name === "Studio").id;
  await ana.invoke("set_assignee_team", { assigneeId: CARLA, teamId: studio });
  await ana.invoke("set_assignee_admin", { assigneeId: BRUNO, admin: true });
  snap = await ana.invoke("set_assignee_lead", { assigneeId: CARLA, leadId: BRUNO });
  return studio;
}

const personOf = async (ana, id) => (await ana.timeline()).assignees.find((a) => a.id === id);

/** Opens a department header's actions menu and chooses one of its items. */
async function departmentAction(page, name, item) {
  const button = page.getByRole("button", { name: `Department actions for ${name}`, exact: true });
  await button.hover();
  await button.click();
  await page.getByRole("menuitem", { name: item, exact: true }).click();
  const card = dialog(page);
  await card.waitFor();
  return card;
}

/** Chooses an option of a select in a dialog. */
async function choose(page, card, selectName, optionName) {
  await card.getByRole("button", { name: selectName, exact: true }).click();
  const list = page.locator("[data-select-list]");
  await list.getByRole("option", { name: optionName, exact: true }).click();
  await list.waitFor({ state: "detached" });
}

const teamNamed = (snap, name) => snap.teams.find((t) => t.name === name);

describe("people dialogs", () => {
  let browser;
  let ana;
  let order;
  before(async () => {
    browser = await openBrowser();
    ana = await serviceSession("Ana");
    order = (await ana.timeline()).assignees.map((a) => a.id);
  });
  after(async () => {
    await browser?.close();
  });

  let page;
  let record;
  beforeEach(() => {
    page = null;
    record = null;
  });
  afterEach(async () => {
    await resetPeople(ana, order);
  });

  test("the person menu shows only on people the viewer manages", async () => {
    await studioWithBrunoLeadingCarla(ana);

    // The general admin manages everyone but has no menu on their own row.
    ({ page, record } = await openTimeline(browser, "Ana"));
    assert.equal(await trigger(page, ANA).count(), 0, "no menu on one's own row");
    assert.equal(await trigger(page, BRUNO).count(), 1);
    const menu = await openMenu(page, CARLA, "Carla");
    // Carla has a login: no "This is me"; she is in a department: the Admin switch.
    assert.deepEqual(await itemTexts(menu), ["Edit…", "Move to", "Admin", "Delete…"]);
    await page.keyboard.press("Escape");
    await menu.waitFor({ state: "detached" });
    assert.deepEqual(record.pageErrors, []);

    // A lead sees it on their report only.
    ({ page, record } = await openTimeline(browser, "Bruno"));
    assert.equal(await trigger(page, CARLA).count(), 1);
    assert.equal(await trigger(page, ANA).count(), 0);
    assert.equal(await trigger(page, BRUNO).count(), 0);

    // A plain member manages nobody.
    ({ page, record } = await openTimeline(browser, "Carla"));
    assert.equal(await page.locator("[data-profile-trigger]").count(), 0);
    await settled(page);
    assert.deepEqual(record.pageErrors, []);
  });

  test('"Move to" puts a person in a department or under one of its leads', async () => {
    const studio = await studioWithBrunoLeadingCarla(ana);
    ({ page, record } = await openTimeline(browser, "Ana"));

    let menu = await openMenu(page, CARLA, "Carla");
    await menu.getByRole("menuitem", { name: "Move to" }).hover();
    const sub = submenu(page);
    await sub.waitFor();
    // Under Bruno: his team is current, the department can be chosen.
    assert.equal(await sub.getByRole("menuitem", { name: "Bruno" }).getAttribute("title"), "Bruno's team (current)");
    assert.ok(await sub.getByRole("menuitem", { name: "Bruno" }).isDisabled());
    assert.equal(await sub.locator("input").count(), 0, "no search field under 7 departments");
    await sub.getByRole("menuitem", { name: "Studio" }).click();
    await menu.waitFor({ state: "detached" });
    await settled(page);
    let carla = await personOf(ana, CARLA);
    assert.deepEqual([carla.teamId, carla.leadId], [studio, ""], "in the department under no lead");

    // And back under Bruno, by keys this time.
    menu = await openMenu(page, CARLA, "Carla");
    await menu.getByRole("menuitem", { name: "Move to" }).focus();
    await page.keyboard.press("ArrowRight");
    await sub.waitFor();
    assert.equal(await sub.getByRole("menuitem", { name: "Studio" }).getAttribute("title"), "Studio (current)");
    await sub.getByRole("menuitem", { name: "Bruno" }).focus();
    await page.keyboard.press("Enter");
    await menu.waitFor({ state: "detached" });
    await settled(page);
    carla = await personOf(ana, CARLA);
    assert.equal(carla.leadId, BRUNO);
    assert.deepEqual(record.pageErrors, []);
  });

  test('"Edit…" opens the profile editor with the time part, and its save reaches the service', async () => {
    const before = await personOf(ana, CARLA);
    try {
      ({ page, record } = await openTimeline(browser, "Ana"));
      const menu = await openMenu(page, CARLA, "Carla");
      await menu.getByRole("menuitem", { name: "Edit…" }).click();
      const card = dialog(page);
      await card.getByText("Edit profile").waitFor();
      assert.equal(await card.getByRole("button", { name: "Time zone", exact: true }).count(), 1, "the manager may set her time");
      await card.getByRole("textbox", { name: "Role" }).fill("Illustrator");
      await card.getByRole("button", { name: "Save" }).click();
      await card.waitFor({ state: "detached" });
      await settled(page);
      assert.equal((await personOf(ana, CARLA)).role, "Illustrator");
      await rowOf(page, CARLA).getByText("Illustrator").waitFor();
      assert.deepEqual(record.pageErrors, []);
    } finally {
      await ana.invoke("set_assignee_role", { assigneeId: CARLA, role: before.role });
    }
  });

  test("the Admin switch asks before it takes someone from a plain lead", async () => {
    await studioWithBrunoLeadingCarla(ana);
    ({ page, record } = await openTimeline(browser, "Ana"));
    const menu = await openMenu(page, CARLA, "Carla");
    const adminItem = menu.getByRole("menuitemcheckbox", { name: "Admin" });
    assert.equal(await adminItem.getAttribute("aria-checked"), "false");
    await adminItem.click();
    const question = page.getByText("Change team admin?");
    await question.waitFor();
    await page.getByRole("button", { name: "Yes" }).click();
    await question.waitFor({ state: "detached" });
    await settled(page);
    assert.equal((await personOf(ana, CARLA)).admin, true);
    assert.deepEqual(record.pageErrors, []);
  });

  test("the delete dialog counts the slots of the people under a lead and sends nothing on Cancel", async () => {
    await studioWithBrunoLeadingCarla(ana);
    const snap = await ana.timeline();
    // A person's own tasks: the Offline slots the system lays go with them uncounted.
    const count = (id) => snap.slots.filter((s) => s.assigneeId === id && s.delta === "").length;
    const slots = (n) => (n === 0 ? "This can’t be undone." : `With ${n} ${n === 1 ? "slot" : "slots"} and comments. This can’t be undone.`);

    ({ page, record } = await openTimeline(browser, "Ana"));
    const menu = await openMenu(page, BRUNO, "Bruno");
    await menu.getByRole("menuitem", { name: "Delete…" }).click();
    const card = dialog(page);
    await card.getByText("Delete Bruno?").waitFor();
    await card.getByText(slots(count(BRUNO))).waitFor();
    await card.getByRole("checkbox", { name: "Also delete everyone under them (1 person)" }).check();
    await card.getByText(slots(count(BRUNO) + count(CARLA))).waitFor();
    await card.getByRole("button", { name: "Cancel" }).click();
    await card.waitFor({ state: "detached" });
    await settled(page);
    assert.equal((await ana.timeline()).assignees.length, 3, "nobody was deleted");
    assert.deepEqual(record.pageErrors, []);
  });

  test("a failing claim shows the service's text and keeps the dialog open", async () => {
    ({ page, record } = await openTimeline(browser, "Ana"));
    // The list of logins the page read is out of date: Bruno has had one since.
    await page.route("**/api/invoke/auth_login_assignees", (route) => route.fulfill({ contentType: "application/json", body: '{"ok":[]}' }));
    await page.reload();
    await rowOf(page, BRUNO).waitFor();
    const menu = await openMenu(page, BRUNO, "Bruno");
    await menu.getByRole("menuitem", { name: "This is me" }).click();
    const card = dialog(page);
    await card.getByText("Sign in as Bruno?").waitFor();
    await card.getByText("Your login moves to Bruno. Ana stays on the board without a login.").waitFor();
    await card.getByRole("button", { name: "Yes" }).click();
    assert.equal(await card.getByRole("alert").innerText(), "This profile already has its own login");
    assert.ok(await card.getByRole("button", { name: "Yes" }).isEnabled(), "the dialog stays usable");
    await card.getByRole("button", { name: "Cancel" }).click();
    await card.waitFor({ state: "detached" });
    assert.equal((await ana.invoke("auth_session", {})).assigneeId, ANA, "the login stays with Ana");
    await page.getByRole("button", { name: "Account: Ana" }).waitFor();
    await page.unroute("**/api/invoke/auth_login_assignees");
    await settled(page);
    assert.deepEqual(record.pageErrors, []);
  });

  test("a general admin creates a department with its admin, then a team under a lead", async () => {
    // The first department comes from the service: with none there is no header to start from.
    await ana.invoke("create_team", { name: "Studio" });
    ({ page, record } = await openTimeline(browser, "Ana"));

    let card = await departmentAction(page, "Studio", "New Department…");
    await card.getByRole("button", { name: "Create" }).click();
    assert.equal(await card.getByRole("alert").innerText(), "Enter a department name");
    await card.getByPlaceholder("Department name").fill("   ");
    await card.getByRole("button", { name: "Create" }).click();
    assert.equal(await card.getByRole("alert").innerText(), "Enter a department name");
    assert.equal((await ana.timeline()).teams.length, 1, "nothing was sent");
    await card.getByPlaceholder("Department name").fill("  Design Lab ");
    assert.equal(await card.getByRole("alert").count(), 0, "typing clears the message");
    await choose(page, card, "Department admin", "Bruno");
    await card.getByRole("button", { name: "Create" }).click();
    await card.waitFor({ state: "detached" });
    await settled(page);
    let snap = await ana.timeline();
    const lab = teamNamed(snap, "Design Lab");
    assert.ok(lab, "the department is there, with its name trimmed");
    assert.equal(lab.adminId, BRUNO);
    assert.equal(snap.assignees.find((a) => a.id === BRUNO).teamId, lab.id, "its admin is in it");

    card = await departmentAction(page, "Design Lab", "New Team…");
    await card.getByRole("button", { name: "Create" }).click();
    assert.equal(await card.getByRole("alert").innerText(), "Choose the team lead");
    await choose(page, card, "Team lead", "Carla");
    assert.equal((await card.getByRole("button", { name: "Assign to Department" }).innerText()).trim(), "Design Lab");
    await card.getByRole("button", { name: "Create" }).click();
    await card.waitFor({ state: "detached" });
    await settled(page);
    snap = await ana.timeline();
    const carla = snap.assignees.find((a) => a.id === CARLA);
    assert.deepEqual([carla.teamId, carla.leadId, carla.admin], [lab.id, "", true], "Carla leads a team at the top of Design Lab");
    assert.deepEqual(record.pageErrors, []);
  });

  test("a department is deleted with its people moved, and its admin chosen first", async () => {
    const studio = await studioWithBrunoLeadingCarla(ana);
    await ana.invoke("create_team", { name: "Annex" });
    const snap0 = await ana.invoke("create_team", { name: "Loft" });
    const annex = teamNamed(snap0, "Annex").id;
    const loft = teamNamed(snap0, "Loft").id;
    ({ page, record } = await openTimeline(browser, "Ana"));

    let card = await departmentAction(page, "Studio", "Department admin…");
    await card.getByText("Studio: department admin").waitFor();
    assert.equal((await card.getByRole("button", { name: "Department admin" }).innerText()).trim(), "Nobody");
    await choose(page, card, "Department admin", "Carla");
    await card.getByRole("button", { name: "Save" }).click();
    await card.waitFor({ state: "detached" });
    await settled(page);
    assert.equal(teamNamed(await ana.timeline(), "Studio").adminId, CARLA);

    card = await departmentAction(page, "Studio", "Delete department…");
    await card.getByText("Delete department “Studio”?").waitFor();
    await card.getByRole("button", { name: "Delete" }).click();
    assert.equal(await card.getByRole("alert").innerText(), "Choose a department for everyone");
    await choose(page, card, "Move everyone to", "Annex");
    await choose(page, card, "Department for Carla", "Loft");
    assert.equal((await card.getByRole("button", { name: "Move everyone to" }).innerText()).trim(), "Find department", "one own choice blanks the all choice");
    assert.equal((await card.getByRole("button", { name: "Department for Bruno" }).innerText()).trim(), "Annex");
    await card.getByRole("button", { name: "Delete" }).click();
    await card.waitFor({ state: "detached" });
    await settled(page);
    const snap = await ana.timeline();
    assert.equal(snap.teams.some((t) => t.id === studio), false, "Studio is gone");
    assert.equal(snap.assignees.find((a) => a.id === BRUNO).teamId, annex);
    assert.equal(snap.assignees.find((a) => a.id === CARLA).teamId, loft);
    assert.deepEqual(record.pageErrors, []);
  });
});
