// The design fixtures: opened with `?overlay=`, each draws its part of the
// timeline from the fixed data set, sending no command at all (not even the
// session check), and an unknown value starts the app as usual.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { openBrowser, SERVICE_URL, settled } from "./support/browser.mjs";
import { signInScreen } from "./support/screens.mjs";

/** Opens the page with the overlay and answers the commands it sent. */
async function openOverlay(browser, value) {
  const { page, record } = await browser.freshPage();
  page.setDefaultTimeout(10_000);
  const commands = [];
  page.on("request", (request) => {
    const path = new URL(request.url()).pathname;
    if (path.startsWith("/api/invoke")) commands.push(path.slice("/api/invoke/".length));
  });
  await page.goto(`${SERVICE_URL}/?overlay=${encodeURIComponent(value)}`);
  return { page, record, commands };
}

describe("design fixtures", () => {
  let browser;
  before(async () => {
    browser = await openBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  for (const [value, code, width, height] of [
    ["row-80", "1733:870", 312, 80],
    ["1733:1795", "1733:1795", 84, 16],
    ["1733:1793", "1733:1793", 16, 11],
    ["1733:1794", "1733:1794", 1, 310],
    ["now-marker", "1733:1791", 584, 352],
    ["scale-header", "1733:993", 584, 144],
  ]) {
    test(`?overlay=${value} draws ${code} without any command`, async () => {
      const { page, record, commands } = await openOverlay(browser, value);
      const unit = page.locator(`[data-overlay-unit="${code}"]`);
      await unit.waitFor();
      await settled(page);
      const box = await unit.boundingBox();
      assert.deepEqual([Math.round(box.width), Math.round(box.height)], [width, height]);
      assert.deepEqual(commands, []);
      assert.deepEqual(record.pageErrors, []);
      assert.deepEqual(record.failedRequests, []);
      if (value === "row-80") {
        await unit.getByText("Designer", { exact: true }).waitFor();
        assert.equal(await unit.getByText("Design", { exact: true }).count(), 1, "the role under the name");
        assert.equal(await unit.locator("[data-slot-bar]").count(), 1, "the person's one slot");
      }
      if (value === "now-marker" || value === "scale-header") {
        // Jan 1 at 9 px a day from Nov 24: the marker sits 38 days in.
        await unit.getByText("Jan 1", { exact: true }).waitFor();
      }
    });
  }

  test("?overlay=full-frame draws the whole screen over the fixture data, sending only the start-up reads", async () => {
    const { page, record, commands } = await openOverlay(browser, "full-frame");
    const unit = page.locator('[data-overlay-unit="1733:852"]');
    await unit.locator("[data-slot-bar]").first().waitFor();
    await settled(page);
    const box = await unit.boundingBox();
    assert.deepEqual([Math.round(box.width), Math.round(box.height)], [896, 385]);
    assert.deepEqual([...commands].sort(), ["get_planning_edge", "get_team_holidays", "get_time_zone", "get_timeline", "get_work_weekends"]);
    // Three people, each with the one long started slot; no bell without a viewer.
    assert.deepEqual(await unit.locator("[data-assignee-row]").evaluateAll((rows) => rows.map((r) => r.querySelector(".truncate")?.textContent)), [
      "Designer",
      "Back-End Developer",
      "Front-End Developer",
    ]);
    assert.equal(await unit.locator("[data-slot-bar]").count(), 3);
    assert.equal(await page.locator('[data-icon="updates-bell"]').count(), 0);
    // The now marker at Jan 1, 38 days of 9 px from the origin, half its frame on.
    await unit.getByText("Jan 1", { exact: true }).waitFor();
    assert.deepEqual(record.pageErrors, []);
  });

  test("an unknown overlay value starts the app", async () => {
    const { page, commands } = await openOverlay(browser, "row-81");
    await signInScreen(page).title.waitFor();
    assert.ok(commands.includes("auth_session"));
  });
});
