// The Offline menu on the real service: a right-click on an Offline bar
// splits it at the quarter hour under the pointer and merges the two parts
// back, each edit one undo step, and a change the service refuses shows the service's own text and
// leaves the stored row as it was.
//
// Ana signs in with hours shown (a day across the track), so that her
// morning Offline slot is wide enough to aim at a quarter hour.

import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import { DAY_MS, endOf, HOUR_MS, isOffline, PERSON_IDS, slotsOf, startOf, zonedNow } from "./support/service.mjs";
import { anaTimelineSuite, bar, reloadAt, waitForStored, xOfTime } from "./support/timeline.mjs";

const ANA = PERSON_IDS.Ana;
const MINUTE = 60_000;

/** Ana's Offline slots of the working day that begins at `dayStart`, as "HH:MM-HH:MM" by start. */
const offlineDay = (snapshot, dayStart) =>
  slotsOf(snapshot, ANA)
    .filter((s) => isOffline(s) && startOf(s) >= dayStart && startOf(s) < dayStart + DAY_MS)
    .map((s) => `${s.startAt.slice(11, 16)}-${s.endAt.slice(11, 16)}`);

/** Ana's first morning Offline slot after today: a day no planning edge can freeze. */
function nextMorning(snapshot, zone) {
  const tomorrow = Math.floor(zonedNow(zone) / DAY_MS) * DAY_MS + DAY_MS;
  const morning = slotsOf(snapshot, ANA).find((s) => s.delta === "morning" && startOf(s) >= tomorrow);
  if (!morning) throw new Error("Ana has no morning Offline slot after today");
  return morning;
}

describe("the Offline menu", () => {
  // A row a test changed on the service goes back as it was.
  let restore = null;
  const session = anaTimelineSuite({
    tidy: async () => {
      if (restore) await session.svc.restoreRows(restore).catch(() => {});
      restore = null;
    },
  });
  let svc, zone, page, record;
  before(() => ({ svc, zone, page, record } = session));

  const menu = () => page.locator("[data-offline-menu]");
  const menuItems = () => menu().getByRole("menuitem").allInnerTexts();

  /** Right-clicks the Offline bar at moment `t` and waits for its menu. */
  async function openMenuAt(slotId, t) {
    const snapshot = await svc.timeline();
    const box = await bar(page, slotId).boundingBox();
    assert.ok(box, `the bar of ${slotId} is on screen`);
    const x = await xOfTime(page, snapshot, t);
    await page.mouse.click(x, box.y + box.height / 2, { button: "right" });
    await menu().waitFor();
  }

  test("splits an Offline bar at the quarter hour under the pointer and merges the parts back", async () => {
    const before = await svc.timeline();
    const morning = nextMorning(before, zone);
    const day = startOf(morning);
    const whole = offlineDay(before, day);
    const six = Math.floor(day / DAY_MS) * DAY_MS + 6 * HOUR_MS;
    assert.ok(day < six - HOUR_MS && endOf(morning) > six + HOUR_MS, "a morning that holds 6:00 well inside it");
    await reloadAt(page, svc, six - 2 * HOUR_MS);

    // 6:04 under the pointer: the nearest quarter hour is 6:00.
    await openMenuAt(morning.id, six + 4 * MINUTE);
    const offered = await menuItems();
    assert.equal(offered[0], "Split at 6:00");
    assert.ok(!offered.includes("Merge with left"), "a morning has no Offline neighbour on its left within its day");
    assert.equal(offered.at(-1), "Apply for future");
    assert.equal(await menu().getByRole("menuitem").first().evaluate((el) => el === document.activeElement), true, "the first item has the focus");

    await menu().getByRole("menuitem", { name: "Split at 6:00" }).click();
    await menu().waitFor({ state: "detached" });
    const split = await waitForStored(svc, (s) => offlineDay(s, day).length === whole.length + 1, { what: "the split" });
    const [first, ...rest] = whole;
    assert.deepEqual(offlineDay(split, day), [`${first.slice(0, 5)}-06:00`, `06:00-${first.slice(6)}`, ...rest]);
    const left = slotsOf(split, ANA).find((s) => startOf(s) === day && isOffline(s));
    assert.equal(left.id, morning.id, "the left part keeps the slot's id");

    // The left part now touches the right one: it offers to merge with it.
    await openMenuAt(left.id, six - HOUR_MS);
    assert.ok((await menuItems()).includes("Merge with right"));
    await menu().getByRole("menuitem", { name: "Merge with right" }).click();
    const merged = await waitForStored(svc, (s) => offlineDay(s, day).length === whole.length, { what: "the merge" });
    assert.deepEqual(offlineDay(merged, day), whole);

    // Each menu edit is one undo step: the merge, then the split.
    await page.keyboard.press("ControlOrMeta+z");
    await waitForStored(svc, (s) => offlineDay(s, day).length === whole.length + 1, { what: "the merge undone" });
    await page.keyboard.press("ControlOrMeta+z");
    const undone = await waitForStored(svc, (s) => offlineDay(s, day).length === whole.length, { what: "the split undone" });
    assert.deepEqual(offlineDay(undone, day), whole);
    assert.deepEqual(record.pageErrors, []);
  });

  test("Escape closes the menu and nothing is sent", async () => {
    const snapshot = await svc.timeline();
    const morning = nextMorning(snapshot, zone);
    await reloadAt(page, svc, startOf(morning) + 4 * HOUR_MS);
    const sent = [];
    const listen = (r) => r.url().includes("/api/invoke/") && !r.url().endsWith("/get_timeline") && sent.push(r.url());
    page.on("request", listen);
    await openMenuAt(morning.id, startOf(morning) + 2 * HOUR_MS);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Escape");
    await menu().waitFor({ state: "detached" });
    page.off("request", listen);
    assert.deepEqual(sent.filter((u) => /split_delta|merge_deltas|apply_deltas_for_future/.test(u)), []);
  });

  test("a change the service refuses shows its text and stores nothing", async () => {
    const snapshot = await svc.timeline();
    const morning = nextMorning(snapshot, zone);
    const day = startOf(morning);
    const rowId = morning.rowId;
    const row = snapshot.slots.filter((s) => s.rowId === rowId);
    const evening = row.find((s) => s.delta === "evening" && startOf(s) >= day && startOf(s) < day + DAY_MS);
    assert.ok(evening, "the day has an evening Offline slot");
    // An evening one hour shorter leaves the day with 9 working hours (and
    // frees that hour, so nothing else is in its way): the service refuses
    // to copy such a day to the days ahead.
    restore = { rowIds: [rowId], slots: row };
    const shorter = row.map((s) =>
      s.id === evening.id ? { ...s, durationMs: s.durationMs - HOUR_MS, startAt: new Date(startOf(s) + HOUR_MS).toISOString() } : s,
    );
    await svc.restoreRows({ rowIds: [rowId], slots: shorter });
    const prepared = await svc.timeline();
    const target = prepared.slots.find((s) => s.id === evening.id);
    assert.equal(startOf(target), startOf(evening) + HOUR_MS, "the evening starts an hour later");
    await reloadAt(page, svc, startOf(target));

    await openMenuAt(evening.id, startOf(target) + 30 * MINUTE);
    await menu().getByRole("menuitem", { name: "Apply for future" }).click();
    const text = "This day has 9 working hours; it must have exactly 8 before it can be applied to other days";
    await page.getByRole("alert").filter({ hasText: text }).waitFor();
    const after = await svc.timeline();
    assert.deepEqual(
      slotsOf(after, ANA).map((s) => `${s.id} ${s.startAt} ${s.endAt}`),
      slotsOf(prepared, ANA).map((s) => `${s.id} ${s.startAt} ${s.endAt}`),
      "Ana's row is as it was",
    );
    await page.getByRole("alert").getByRole("button", { name: "Dismiss" }).click();
  });
});
