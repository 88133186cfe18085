// The close guard in the page as the desktop shell hosts it: a stand-in for
// the shell's window channel (installed before the page runs) records what
// the page asks of the window. Without Asana auto-sync set up, a close of
// the main window goes through at once, without a question.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { openBrowser, SERVICE_URL, settled } from "./support/browser.mjs";
import { waitForTimeline } from "./support/screens.mjs";
import { serviceSession } from "./support/service.mjs";

// Answers the shell's own commands as the window would: listening gives an
// id, the updater finds nothing; everything is recorded in window.__shellCalls.
function fakeShell() {
  const calls = [];
  window.__shellCalls = calls;
  let listenerId = 0;
  window.webkit = {
    messageHandlers: {
      tidemarrow: {
        postMessage({ id, name, args }) {
          calls.push({ name, args });
          const reply = (ok, payload) => setTimeout(() => window.__tidemarrowReply?.(id, ok, payload), 0);
          if (name === "plugin:event|listen") reply(true, ++listenerId);
          else if (name === "plugin:event|unlisten" || name === "plugin:window|destroy" || name === "plugin:updater|check") reply(true, null);
          else reply(false, `${name} is not available in this app`);
        },
      },
    },
  };
}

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
    await page.addInitScript(fakeShell);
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
