// The sign-in screen on a browser that has never been here, against the real
// service: what it shows, what it refuses before asking the service, and the
// service's answer to a wrong password.

import assert from "node:assert/strict";
import { after, before, beforeEach, describe, test } from "node:test";
import { openBrowser, PASSWORD, SERVICE_URL, settled } from "./support/browser.mjs";
import { sessionToken, signInScreen } from "./support/screens.mjs";

describe("sign-in screen", () => {
  let browser;
  let page;
  let record;
  let logins;
  before(async () => {
    browser = await openBrowser();
  });
  after(async () => {
    await browser?.close();
  });
  beforeEach(async () => {
    ({ page, record } = await browser.freshPage());
    logins = 0;
    page.on("request", (r) => {
      if (r.url().endsWith("/api/invoke/auth_login")) logins += 1;
    });
    await page.goto(SERVICE_URL);
  });

  test("empty storage shows Sign in with a Name and a Password field and the terms", async () => {
    const form = signInScreen(page);
    await form.title.waitFor();
    assert.equal(await page.evaluate(() => localStorage.length), 0);
    assert.ok(await form.name.isVisible(), "Name field");
    assert.ok(await form.password.isVisible(), "Password field");
    assert.equal(await form.password.getAttribute("type"), "password");
    assert.equal(await form.terms.isChecked(), false);
    assert.equal(await form.error.count(), 0, "no message before a submit");
    await settled(page);
    assert.deepEqual(record.pageErrors, []);
  });

  const incomplete = [
    { case: "both blank", name: "", password: "" },
    { case: "name only", name: "Ana", password: "" },
    { case: "password only", name: "", password: PASSWORD },
    { case: "blank-looking name", name: "   ", password: PASSWORD },
  ];
  for (const c of incomplete) {
    test(`${c.case}: "Enter your name and password" without asking the service`, async () => {
      const form = signInScreen(page);
      await form.name.fill(c.name);
      await form.password.fill(c.password);
      await form.terms.check();
      await form.submit.click();
      await form.error.waitFor();
      assert.equal(await form.error.innerText(), "Enter your name and password");
      assert.equal(logins, 0);
    });
  }

  test('unticked terms: "Please accept the terms of use" without asking the service', async () => {
    const form = signInScreen(page);
    await form.name.fill("Ana");
    await form.password.fill(PASSWORD);
    await form.submit.click();
    await form.error.waitFor();
    assert.equal(await form.error.innerText(), "Please accept the terms of use");
    assert.equal(logins, 0);
  });

  const refused = [
    { case: "wrong password", name: "Ana", password: `${PASSWORD}-not` },
    { case: "unknown name", name: "Nobody", password: PASSWORD },
  ];
  for (const c of refused) {
    test(`${c.case}: the service's "Wrong email or password", the password cleared, no session`, async () => {
      const form = signInScreen(page);
      await form.name.fill(c.name);
      await form.password.fill(c.password);
      await form.terms.check();
      await form.submit.click();
      await form.error.waitFor();
      assert.equal(await form.error.innerText(), "Wrong email or password");
      assert.equal(logins, 1);
      assert.equal(await form.password.inputValue(), "");
      assert.equal(await form.name.inputValue(), c.name);
      assert.equal(await sessionToken(page), null);
      assert.ok(await form.title.isVisible(), "still on the sign-in screen");
    });
  }
});
