// Asana from the page, against the service pointed at the fake Asana of
// support/fakeAsana.mjs: the add-people dialog connects a token, picks a
// workspace and people and imports them into a new department, showing the
// import's progress; auto-sync imports the linked people again at once and
// after five minutes (it syncs the people the first test linked), also on
// the page of a member who is no general admin. The people, departments
// and slots made here are removed at the end.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { openBrowser, settled, testNow } from "./support/browser.mjs";
import { FAKE_ASANA_TOKEN, fakeAsanaRequests, setFakeAsanaDelay } from "./support/fakeAsana.mjs";
import { PERSON_IDS, serviceSession } from "./support/service.mjs";
import { bar, openTimeline, waitForStored } from "./support/timeline.mjs";

const BASE = "E2E Asana Base";
const HARBOUR = "E2E Harbour";
const LAST_IMPORT = "tidemarrow.asana.lastImport";

const taskListings = async (gid) =>
  (await fakeAsanaRequests()).filter((r) => r.method === "GET" && r.path === "/tasks" && new URLSearchParams(r.query).get("assignee") === gid)
    .length;

describe("Asana", () => {
  let browser;
  let ana;
  let baseTeam;
  before(async () => {
    browser = await openBrowser();
    ana = await serviceSession("Ana");
    const made = await ana.invoke("create_team", { name: BASE });
    baseTeam = made.teams.find((t) => t.name === BASE).id;
  });
  after(async () => {
    const snapshot = await ana.timeline().catch(() => null);
    for (const person of snapshot?.assignees ?? []) {
      if (person.asanaGid) await ana.invoke("delete_assignee", { assigneeId: person.id, withReports: false }).catch(() => {});
    }
    for (const team of snapshot?.teams ?? []) {
      if (team.name === BASE || team.name === HARBOUR) await ana.invoke("delete_team", { teamId: team.id, moves: [] }).catch(() => {});
    }
    await setFakeAsanaDelay(0);
    await browser?.close();
  });

  test("connect a token, pick a workspace and two people, import them into a new department", async () => {
    const { page, record } = await openTimeline(browser, ana);
    const sent = [];
    page.on("request", (r) => {
      const m = /\/api\/invoke\/([a-z_]+)$/.exec(new URL(r.url()).pathname);
      if (m) sent.push(m[1]);
    });

    await page.getByRole("button", { name: `Department actions for ${BASE}` }).click();
    await page.getByRole("menu", { name: `Department actions for ${BASE}` }).getByRole("menuitem", { name: "Add Employees…" }).click();
    const dialog = page.getByRole("dialog");
    const token = dialog.getByRole("textbox", { name: "Personal access token" });
    await token.waitFor();
    assert.equal(await token.evaluate((el) => el === document.activeElement), true, "the token field has the focus");
    const connect = dialog.getByRole("button", { name: "Connect" });
    assert.equal(await connect.isDisabled(), true, "Connect waits for a token");

    await token.fill("wrong-token");
    await connect.click();
    await dialog.getByRole("alert").waitFor();
    assert.notEqual((await dialog.getByRole("alert").innerText()).trim(), "", "a refused token says why");

    await token.fill(`  ${FAKE_ASANA_TOKEN} `);
    await connect.click();
    const picker = dialog.getByRole("textbox", { name: "Search Employee" });
    await picker.waitFor();

    // Two workspaces: the select is shown, the first one chosen.
    const workspace = dialog.getByRole("button", { name: "Workspace" });
    assert.match(await workspace.innerText(), /Harbour Works/);
    await workspace.click();
    await page.getByRole("option", { name: "Quay Studio" }).click();
    assert.match(await workspace.innerText(), /Quay Studio/);

    await picker.click();
    const list = dialog.getByRole("listbox", { name: "Asana people" });
    await list.getByRole("option", { name: /Rosa Vidal/ }).waitFor();
    await picker.fill("teo@");
    assert.deepEqual(await list.getByRole("option").allInnerTexts(), ["Teo Marin\nteo@example.test"]);
    await list.getByRole("option", { name: /Teo Marin/ }).click();
    await picker.fill("");
    await list.getByRole("option", { name: /Rosa Vidal/ }).click();
    // A press outside the picker (on the card's title) closes its list.
    await dialog.getByText("Add Employees", { exact: true }).click();
    await list.waitFor({ state: "detached" });
    assert.deepEqual(await dialog.getByRole("list", { name: "Selected employees" }).getByRole("listitem").allInnerTexts(), [
      "Rosa Vidal",
      "Teo Marin",
    ]);

    const department = dialog.getByRole("button", { name: "Add to department" });
    assert.match(await department.innerText(), new RegExp(BASE), "the department of the menu is preselected");
    await department.click();
    await page.getByRole("option", { name: "+ New department…" }).click();
    await dialog.getByRole("textbox", { name: "New department name" }).fill(`  ${HARBOUR} `);
    await dialog.getByRole("textbox", { name: "Role" }).fill("Copywriter");

    // Slow task listings leave time to see the progress.
    await setFakeAsanaDelay(1500);
    await dialog.getByRole("button", { name: "Add", exact: true }).click();
    await dialog.getByText("Adding and importing their tasks…").waitFor();
    const progress = dialog.locator("[data-import-progress]");
    await progress.waitFor();
    assert.match(await progress.innerText(), /Reading tasks of (Rosa Vidal|Teo Marin)/);
    await dialog.waitFor({ state: "detached", timeout: 20_000 });
    await setFakeAsanaDelay(0);

    assert.equal(sent.filter((c) => c === "asana_import").length, 1);
    assert.equal(sent.filter((c) => c === "create_team").length, 1);
    assert.equal(sent.filter((c) => c === "set_assignee_team").length, 1);

    const stored = await waitForStored(ana, async () => {
      const s = await ana.timeline();
      const harbour = s.teams.find((t) => t.name === HARBOUR);
      const linked = s.assignees.filter((a) => a.asanaGid === "u-rosa" || a.asanaGid === "u-teo");
      return harbour && linked.length === 2 && linked.every((a) => a.teamId === harbour.id && a.role === "Copywriter") ? s : null;
    }, { what: "both people in the new department with their role" });
    const task = stored.slots.find((s) => s.asanaGid === "t-rosa-1");
    assert.ok(task, "Rosa's task is a slot");
    await bar(page, task.id).waitFor();
    assert.deepEqual(JSON.parse(await page.evaluate((k) => localStorage.getItem(k), LAST_IMPORT)), {
      workspace: "ws-2",
      people: [
        { gid: "u-rosa", name: "Rosa Vidal" },
        { gid: "u-teo", name: "Teo Marin" },
      ],
    });

    // Linked people are not offered again.
    await page.getByRole("button", { name: `Department actions for ${HARBOUR}` }).click();
    await page.getByRole("menuitem", { name: "Add Employees…" }).click();
    await dialog.getByRole("textbox", { name: "Search Employee" }).click();
    await dialog.getByText("Everybody in Asana is on the timeline already").waitFor();
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await settled(page);
    assert.deepEqual(record.pageErrors, []);
  });

  test("auto-sync imports the linked people at once and again after five minutes", async () => {
    const { page } = await browser.freshPage();
    page.setDefaultTimeout(10_000);
    // Run on from the file's instant, so that the page and the service agree on the day.
    await page.clock.install({ time: testNow() });
    await page.evaluate(
      ([token, key, value]) => {
        localStorage.setItem("tidemarrow.sessionToken", token);
        localStorage.setItem(key, value);
      },
      [ana.token, LAST_IMPORT, JSON.stringify({ workspace: "ws-2", people: [{ gid: "u-rosa", name: "Rosa Vidal" }] })],
    );
    const before = await taskListings("u-rosa");
    await page.goto(new URL("/", process.env.TIDEMARROW_URL).href);
    await page.locator("[data-slot-bar]").first().waitFor();

    const waitForListings = async (least, what) => {
      const until = Date.now() + 30_000;
      for (;;) {
        const n = await taskListings("u-rosa");
        if (n >= least || Date.now() > until) return assert.ok(n >= least, `${what}: ${n} listings, wanted ${least}`);
        await new Promise((r) => setTimeout(r, 100));
      }
    };
    // Each import lists a person's tasks twice (the tasks, then the open gids).
    await waitForListings(before + 1, "the sync at once");
    await settled(page);
    const afterFirst = await taskListings("u-rosa");
    await page.clock.fastForward(4 * 60_000);
    await settled(page);
    assert.equal(await taskListings("u-rosa"), afterFirst, "nothing before five minutes");
    await page.clock.fastForward(60_000);
    await waitForListings(afterFirst + 1, "the sync after five minutes");
    // Teo is linked too, though not remembered: auto-sync takes every linked person.
    assert.ok((await taskListings("u-teo")) > 0);
    await settled(page);
  });

  test("a member's page re-imports the linked people it shows; adding people is not offered to them", async () => {
    // Bruno joins Rosa and Teo's department, so his timeline shows them.
    const start = await ana.timeline();
    const harbour = start.teams.find((t) => t.name === HARBOUR).id;
    const brunoTeam = start.assignees.find((a) => a.id === PERSON_IDS.Bruno).teamId;
    await ana.invoke("set_assignee_team", { assigneeId: PERSON_IDS.Bruno, teamId: harbour });
    const bruno = await serviceSession("Bruno");
    try {
      const shown = (await bruno.timeline()).assignees.filter((a) => a.asanaGid !== "").map((a) => a.asanaGid).sort();
      assert.deepEqual(shown, ["u-rosa", "u-teo"]);
      // Someone not yet on the timeline is the general admin's to add.
      await assert.rejects(
        bruno.invoke("asana_import", { workspaceGid: "ws-2", people: [{ gid: "u-new", name: "New" }] }),
        /Only a general admin can add people from Asana/,
      );

      const { page, record } = await browser.freshPage();
      page.setDefaultTimeout(10_000);
      const imports = [];
      page.on("response", async (r) => {
        if (new URL(r.url()).pathname === "/api/invoke/asana_import") imports.push([r.status(), await r.json().catch(() => null)]);
      });
      await page.evaluate(
        ([token, key, value]) => {
          localStorage.setItem("tidemarrow.sessionToken", token);
          localStorage.setItem(key, value);
        },
        [bruno.token, LAST_IMPORT, JSON.stringify({ workspace: "ws-2", people: [{ gid: "u-rosa", name: "Rosa Vidal" }] })],
      );
      const before = await taskListings("u-rosa");
      await page.goto(new URL("/", process.env.TIDEMARROW_URL).href);
      await page.locator("[data-slot-bar]").first().waitFor();
      const until = Date.now() + 30_000;
      while (imports.length === 0 && Date.now() < until) await new Promise((r) => setTimeout(r, 100));
      assert.equal(imports.length, 1, "the sync at once");
      assert.equal(imports[0][0], 200);
      assert.ok(imports[0][1] && "ok" in imports[0][1], JSON.stringify(imports[0][1]));
      assert.ok((await taskListings("u-rosa")) > before);

      // No department menu of his offers "Add Employees…".
      for (const menu of await page.getByRole("button", { name: /^Department actions for / }).all()) {
        await menu.click();
        assert.deepEqual(await page.getByRole("menuitem", { name: "Add Employees…" }).count(), 0);
        await page.keyboard.press("Escape");
      }
      await settled(page);
      assert.deepEqual(record.pageErrors, []);
    } finally {
      // Back to his department and his place in it, as the later suites expect.
      await ana.invoke("set_assignee_team", { assigneeId: PERSON_IDS.Bruno, teamId: brunoTeam || null });
      await ana.invoke("reorder_assignees", { orderedIds: start.assignees.map((a) => a.id) });
    }
  });
});
