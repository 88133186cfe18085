// The close guard in the page as the desktop shell hosts it: a stand-in for
// the shell's window channel (installed before the page runs) records what
// the page asks of the window. Without Asana auto-sync set up, a close of
// the main window goes through at once, without a question.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { fakeShell } from "./support/fakeShell.mjs";
import { openBrowser, SERVICE_URL, settled } from "./support/browser.mjs";
import { waitForTimeline } from "./support/screens.mjs";
import { serviceSession } from "./support/service.mjs";

// Unlistening and closing the window succeed; the updater finds nothing.
const SHELL_ANSWERS = { names: ["plugin:event|unlisten", "plugin:window|destroy", "plugin:updater|check"] };

describe("close guard", () => {
  let browser;
  let svc;
  before(async () => {
    browser = await openBrowser();
    svc = await serviceSession("Ana");
  });
  after(async () => {
    await browser?.close();
  });

  test("without auto-sync set up, closing the main window destroys it at once", async () => {
    const { page, record } = await browser.freshPage();
    page.setDefaultTimeout(10_000);
    await page.addInitScript(fakeShell, SHELL_ANSWERS);
    await page.evaluate((token) => localStorage.setItem("tidemarrow.sessionToken", token), svc.token);
    await page.goto(SERVICE_URL);
    await waitForTimeline(page);
    await page.waitForFunction(() => window.__shellCalls.some((c) => c.name === "plugin:event|listen" && c.args.event === "close-requested"));

    await page.evaluate(() => window.__tidemarrowEvent("close-requested", null));
    await page.waitForFunction(() => window.__shellCalls.some((c) => c.name === "plugin:window|destroy"));
    assert.equal(await page.getByText("Stop auto-sync and close?").count(), 0, "nothing is asked");
    await settled(page);
    assert.deepEqual(record.pageErrors, []);
  });
});
