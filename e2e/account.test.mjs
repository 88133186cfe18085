// The account panel on the real service: the zone search, the theme and
// time format, the hour or day view of a new account, the team holidays of
// a general admin, and log-out back to the sign-in screen. Whatever a test
// changes in the team's or an account's stored state it puts back.

import assert from "node:assert/strict";
import { after, before, beforeEach, describe, test } from "node:test";
import { openBrowser, SERVICE_URL, settled } from "./support/browser.mjs";
import { sessionToken, signInScreen } from "./support/screens.mjs";
import { isDeepStrictEqual } from "node:util";
import { serviceSession, waitForValue, zonedNow } from "./support/service.mjs";
import { nextFrames, openTimeline } from "./support/timeline.mjs";

const accountCard = (page) => page.locator("[data-account-card]");
const selectList = (page) => page.locator("[data-select-list]");

async function openAccount(page, name) {
  await page.getByRole("button", { name: `Account: ${name}` }).click();
  const card = accountCard(page);
  await card.waitFor();
  return card;
}

/** Chooses an option of a list-only select in the card. */
async function choose(page, card, selectName, optionName) {
  await card.getByRole("button", { name: selectName, exact: true }).click();
  await selectList(page).getByRole("option", { name: optionName, exact: true }).click();
  await selectList(page).waitFor({ state: "detached" });
}

/** The ruler's day labels now drawn: their text ("Dec 24") and shading title. */
const rulerDays = (page) =>
  page.locator("[data-scale] .timeline-date-label").evaluateAll((els) =>
    els.map((el) => ({ text: el.textContent.trim().toLowerCase(), title: el.getAttribute("title") ?? "", x: el.getBoundingClientRect().left })),
  );

const MONTHS = ["jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"];
/** Days from Dec 1 of a label "mon d" or "wed, mon d" (Dec 31 → 30, Jan 1 → 31), far off for other months. */
function daysFromDecember(text) {
  const m = /^(?:[a-z]{3}, )?([a-z]{3}) (\d{1,2})$/.exec(text);
  if (!m) return null;
  const month = MONTHS.indexOf(m[1]);
  const day = Number(m[2]);
  if (month === 11) return day - 1;
  if (month === 0) return 30 + day;
  return month >= 6 ? -1000 : 1000;
}

/** Zooms in about the middle of the track, a wheel notch at a time. */
async function zoomIn(page, notches) {
  const track = await page.locator("[data-scale]").boundingBox();
  await page.mouse.move(track.x + track.width / 2, track.y + 40);
  for (let i = 0; i < notches; i += 1) {
    await page.mouse.wheel(0, -240);
    await nextFrames(page);
  }
}

/**
 * Pans (a sideways wheel over the track) from Dec 20 to Jan 6 and answers
 * each labelled day of that stretch (days from Dec 1) with whether the ruler
 * shades it as a holiday.
 */
async function yearEndShading(page) {
  const track = await page.locator("[data-scale]").boundingBox();
  await page.mouse.move(track.x + track.width / 2, track.y + 40);
  const seen = new Map();
  let started = false;
  for (let i = 0; i < 120; i += 1) {
    const labels = (await rulerDays(page)).map((d) => ({ day: daysFromDecember(d.text), holiday: d.title === "Holiday" })).filter((d) => d.day != null);
    const days = labels.map((d) => d.day);
    if (!started && Math.min(...days) <= 19 && Math.max(...days) >= 19) started = true;
    if (started) {
      for (const d of labels) if (d.day >= 19 && d.day <= 36) seen.set(d.day, d.holiday);
      if (Math.max(...days) >= 36) return seen;
    }
    const later = started || Math.max(...days) < 19;
    await page.mouse.wheel(later ? 300 : -300, 0);
    await nextFrames(page);
  }
  throw new Error(`could not pan over the year end; the ruler shows ${JSON.stringify((await rulerDays(page)).map((d) => d.text))}`);
}

describe("account panel", () => {
  let browser;
  before(async () => {
    browser = await openBrowser();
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

  test('"+5:30" in the zone search finds India', async () => {
    ({ page, record } = await openTimeline(browser, "Ana"));
    const card = await openAccount(page, "Ana");
    await card.getByRole("button", { name: "Timezone", exact: true }).click();
    const search = selectList(page).getByPlaceholder("Country, city or GMT");
    await search.fill("+5:30");
    assert.deepEqual(await selectList(page).getByRole("option").allInnerTexts(), ["India, New Delhi (GMT+5:30)"]);
    await search.fill("kyiv");
    const kyiv = await selectList(page).getByRole("option").allInnerTexts();
    assert.equal(kyiv.length, 1);
    assert.match(kyiv[0], /^Ukraine, Kyiv \(GMT\+\d\)$/);

    // Escape closes the list only; a second one closes the card.
    await page.keyboard.press("Escape");
    await selectList(page).waitFor({ state: "detached" });
    assert.equal(await card.count(), 1, "the card stays open");
    await page.keyboard.press("Escape");
    await card.waitFor({ state: "detached" });
    await settled(page);
    assert.deepEqual(record.pageErrors, []);
  });

  test("the account panel switches to the light theme and to 12-hour times, and logs out to the sign-in screen", async () => {
    ({ page, record } = await openTimeline(browser, "Carla"));
    const card = await openAccount(page, "Carla");
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme ?? "dark"), "dark");

    await choose(page, card, "App theme", "Light");
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), "light");
    assert.equal(await page.evaluate(() => localStorage.getItem("tidemarrow.theme")), "light");

    // The day edge reads in the chosen format.
    const edge = card.getByRole("button", { name: "My day edge", exact: true });
    assert.match((await edge.innerText()).trim(), /^\d{1,2}:\d{2}$/);
    await choose(page, card, "Time format", "12 hours (3:45 PM)");
    assert.match((await edge.innerText()).trim(), /^\d{1,2}:\d{2} [AP]M$/);
    assert.equal(await page.evaluate(() => localStorage.getItem("tidemarrow.timeFormat")), "12");

    // A plain member is offered no team settings.
    assert.equal(await card.getByText("Breaks planning").count(), 0);
    assert.equal(await card.getByText("Holidays management").count(), 0);

    const token = await sessionToken(page);
    await card.getByRole("button", { name: "Log out" }).click();
    await signInScreen(page).title.waitFor();
    assert.equal(await sessionToken(page), null, "the page forgets its token");
    // What the screen releases on the way out goes while the session holds: nothing is refused after.
    await settled(page);
    assert.deepEqual(record.failedRequests.filter((r) => r.startsWith("401")), [], "no call is refused after log-out");
    const stale = await fetch(new URL("/api/invoke/auth_session", SERVICE_URL), {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
      body: "{}",
    }).then((r) => r.json());
    assert.deepEqual(stale, { ok: null }, "the service revoked the old token");
    await page.reload();
    await signInScreen(page).title.waitFor();
    await settled(page);
    assert.deepEqual(record.pageErrors, []);
  });

  test("a new account switches between the day and the hour view", async () => {
    const bruno = await serviceSession("Bruno");
    await bruno.setShowHours(false);
    try {
      ({ page, record } = await openTimeline(browser, "Bruno"));
      const ruler = page.locator("[data-scale]");
      // Hour mode adds time labels ("9:00") to the ruler's day labels.
      const hourLabels = page.locator("[data-scale] .timeline-date-label", { hasText: /^\d{1,2}:\d{2}/ });
      assert.equal(await hourLabels.count(), 0, "a new account starts in the day view");

      // In the day view the zoom stops short of hours.
      await zoomIn(page, 12);
      assert.equal(await hourLabels.count(), 0, "no hours in the day view, however far it zooms");

      let card = await openAccount(page, "Bruno");
      await choose(page, card, "Timeline view", "Hours");
      // The page takes the hour view from the service's answer: a zoom
      // before it has arrived still stops short of hours.
      await settled(page);
      await page.keyboard.press("Escape");
      await zoomIn(page, 12);
      await hourLabels.first().waitFor();
      assert.equal((await bruno.invoke("auth_session", {})).showHours, true, "the choice is kept with the account");

      // Kept over a reload, and back to days.
      await page.reload();
      await ruler.waitFor();
      await hourLabels.first().waitFor();
      card = await openAccount(page, "Bruno");
      await choose(page, card, "Timeline view", "Days");
      await hourLabels.first().waitFor({ state: "detached" });
      await waitForValue(() => bruno.invoke("auth_session", {}), (s) => s.showHours === false, { what: "the day view kept" });
      await settled(page);
      assert.deepEqual(record.pageErrors, []);
    } finally {
      await bruno.setShowHours(false);
    }
  });

  test('the holiday chip "Dec 24 - Jan 2" shades both year ends', async () => {
    const ana = await serviceSession("Ana");
    const before = await ana.invoke("get_team_holidays", {});
    try {
      ({ page, record } = await openTimeline(browser, "Ana"));
      const card = await openAccount(page, "Ana");
      await card.getByRole("button", { name: "Holidays management" }).click();
      await card.getByRole("button", { name: "+ Add" }).last().click();
      const form = card.getByRole("group", { name: "Add a holiday" });

      // A date that does not exist is refused before anything is sent.
      await form.getByLabel("From", { exact: true }).fill("30/02");
      await form.getByRole("button", { name: "Add", exact: true }).click();
      assert.equal(await form.getByRole("alert").innerText(), "Write the day as DD/MM");

      await choose(page, card, "One day or a range", "Range");
      await form.getByLabel("From", { exact: true }).fill("24/12");
      await form.getByLabel("To", { exact: true }).fill("02/01");
      await form.getByRole("button", { name: "Add", exact: true }).click();
      const chip = card.locator("[data-holiday-chip]", { hasText: "Dec 24 - Jan 2" });
      // The chip shows at once; the service stores it behind the page's queued writes.
      await chip.waitFor();
      const stored = await waitForValue(
        () => ana.invoke("get_team_holidays", {}),
        (h) => isDeepStrictEqual(h.ranges.at(-1), [12, 24, 1, 2]),
        { what: "the holiday stored" },
      );
      assert.deepEqual(stored.ranges.at(-1), [12, 24, 1, 2]);

      await page.keyboard.press("Escape");
      await card.waitFor({ state: "detached" });
      const shaded = [...(await yearEndShading(page))].sort((x, y) => x[0] - y[0]);
      assert.ok(shaded.length >= 10, `the ruler labels the days around New Year, got ${JSON.stringify(shaded)}`);
      for (const [day, holiday] of shaded) assert.equal(holiday, day >= 23 && day <= 32, `day ${day} from Dec 1 shaded as a holiday: ${holiday}`);
      assert.ok(shaded.some(([day, h]) => h && day <= 30) && shaded.some(([day, h]) => h && day >= 31), "both sides of New Year");

      // Removing the chip takes the holiday away again.
      const again = await openAccount(page, "Ana");
      await again.getByRole("button", { name: "Holidays management" }).click();
      await again.getByRole("button", { name: "Remove Dec 24 - Jan 2" }).click();
      const removed = await waitForValue(
        () => ana.invoke("get_team_holidays", {}),
        (h) => isDeepStrictEqual(h.ranges, before.ranges),
        { what: "the holiday removed" },
      );
      assert.deepEqual(removed.ranges, before.ranges);
      await settled(page);
      assert.deepEqual(record.pageErrors, []);
    } finally {
      // An install that never set holidays reads with an empty mode, which means none.
      const now = await ana.invoke("get_team_holidays", {});
      if (JSON.stringify(now.ranges) !== JSON.stringify(before.ranges)) {
        const holidays = { ...before, mode: before.mode || "none" };
        await ana.invoke("set_team_holidays", { holidays, nowMs: zonedNow(await ana.zone()) });
      }
    }
  });
});
