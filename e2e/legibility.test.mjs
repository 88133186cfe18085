// Whether bars can be read, on the real service, in both themes: every
// bar's title, status badge and Offline text stands out from what it is
// drawn on (WCAG AA, 4.5:1: they are text below 18 pt), and a task bar's
// outline from the track (3:1), computed from the colours the browser draws;
// a title the bar cuts is whole in a tooltip; and of a joined evening and
// morning Offline the wider half says "Offline".
//
// Ana signs in with hours shown (a day across the track).

import assert from "node:assert/strict";
import { before, describe, test } from "node:test";
import { firstFreeGapAfter, HOUR_MS, PERSON_IDS, zonedNow } from "./support/service.mjs";
import { anaTimelineSuite, bar, centreOf, nextFrames, showSlot as showSlotIn, untilRowSettled } from "./support/timeline.mjs";

const ANA = PERSON_IDS.Ana;

/** The statuses a task bar is drawn in, one slot each ("missed" in the late colours). */
const LOOKS = [
  { status: "pending" },
  { status: "started" },
  { status: "done" },
  { status: "blocked" },
  { status: "reserved", title: "Held for the audit" },
  { status: "return" },
  { status: "missed" },
];

/**
 * The contrast ratios of a bar as drawn: its label and each badge against
 * the bar's fill (and a badge's own background laid over it), its outline
 * against the track it lies on, and of every Offline bar in sight its text
 * against its fill. Translucent colours are laid over what lies beneath.
 */
function drawnContrasts(slotId) {
  const parse = (text) => {
    const n = text.match(/[\d.]+/g)?.map(Number) ?? [];
    return n.length < 3 ? null : { r: n[0], g: n[1], b: n[2], a: n.length > 3 ? n[3] : 1 };
  };
  const over = (top, under) => ({
    r: top.r * top.a + under.r * (1 - top.a),
    g: top.g * top.a + under.g * (1 - top.a),
    b: top.b * top.a + under.b * (1 - top.a),
    a: 1,
  });
  const channel = (v) => ((v /= 255) <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
  const luminance = (c) => 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
  const ratio = (x, y) => {
    const [hi, lo] = [luminance(x), luminance(y)].sort((p, q) => q - p);
    return Math.round(((hi + 0.05) / (lo + 0.05)) * 100) / 100;
  };
  /** The opaque colour behind an element: its ancestors' backgrounds laid over each other. */
  const behind = (el) => {
    const layers = [];
    for (let e = el; e; e = e.parentElement) {
      const c = parse(getComputedStyle(e).backgroundColor);
      if (c && c.a > 0) layers.push(c);
      if (c && c.a >= 1) break;
    }
    return layers.reverse().reduce((under, top) => over(top, under), { r: 255, g: 255, b: 255, a: 1 });
  };
  const bodyOf = (el) => (el.matches(".qv-bar-body") ? el : el.querySelector(":scope > .qv-bar-body"));
  const textOn = (span, ground) => ratio(over(parse(getComputedStyle(span).color), ground), ground);

  const el = document.querySelector(`[data-slot-bar][data-slot-id="${CSS.escape(slotId)}"]`);
  const body = bodyOf(el);
  const track = behind(el.parentElement);
  const fill = over(parse(getComputedStyle(body).backgroundColor), track);
  const [label, ...badges] = body.querySelectorAll(":scope > span");
  const outline = over(parse(getComputedStyle(body).borderTopColor), fill);
  const offline = [...document.querySelectorAll("[data-slot-bar]")]
    .map(bodyOf)
    .filter((b) => b?.classList.contains("qv-bar-delta") && b.querySelector(".qv-bar-label")?.textContent)
    .map((b) => textOn(b.querySelector(".qv-bar-label"), over(parse(getComputedStyle(b).backgroundColor), behind(b.parentElement))));
  return {
    theme: document.documentElement.dataset.theme,
    look: [...body.classList].find((c) => c.startsWith("qv-bar-") && c !== "qv-bar-body") ?? "",
    label: textOn(label, fill),
    badges: badges.map((b) => ({ text: b.textContent, ratio: textOn(b, over(parse(getComputedStyle(b).backgroundColor), fill)) })),
    outline: ratio(outline, track),
    offline,
  };
}

describe("bars one can read", () => {
  const session = anaTimelineSuite({ beforeClose: (p) => p.evaluate(() => localStorage.removeItem("tidemarrow.theme")) });
  let svc, zone, page;
  before(() => ({ svc, zone, page } = session));
  const { made } = session;

  /** A slot of Ana's in her next free gap with the given status. */
  async function slotLooking({ status, title = `A ${status} task` }, durationMs = 3 * HOUR_MS) {
    const snapshot = await svc.timeline();
    const now = zonedNow(zone);
    const [start] = firstFreeGapAfter(snapshot, ANA, now, durationMs);
    const known = new Set(snapshot.slots.map((s) => s.id));
    const partial = { status, title, durationMs };
    const answer = await svc.invoke("create_slot", { assigneeId: ANA, partial, rowId: `row-${ANA}`, nowMs: now, skipHolidays: false, startMs: start });
    const slot = answer.slots.find((s) => !known.has(s.id) && s.partOf === "");
    assert.ok(slot, `a ${status} slot was made`);
    made.push(slot.id);
    return slot;
  }

  test("every bar's text and outline stand out in the dark and the light theme", async () => {
    const slots = [];
    for (const look of LOOKS) slots.push({ look, slot: await slotLooking(look) });
    const failures = [];
    for (const theme of ["dark", "light"]) {
      await page.evaluate((t) => (t === "light" ? localStorage.setItem("tidemarrow.theme", t) : localStorage.removeItem("tidemarrow.theme")), theme);
      for (const { look, slot } of slots) {
        await showSlotIn(page, svc, slot);
        // No bar hovered: the resting colours.
        await page.mouse.move(1, 1);
        await nextFrames(page);
        const c = await page.evaluate(drawnContrasts, slot.id);
        assert.equal(c.theme, theme);
        assert.equal(c.look, `qv-bar-${look.status === "missed" ? "late" : look.status}`, "drawn in its status's colours");
        const what = `${theme} ${look.status} bar (${c.look})`;
        if (c.label < 4.5) failures.push(`${what}: title ${c.label}:1`);
        for (const b of c.badges) if (b.ratio < 4.5) failures.push(`${what}: badge "${b.text}" ${b.ratio}:1`);
        if (c.outline < 3) failures.push(`${what}: outline against the track ${c.outline}:1`);
        for (const r of c.offline) if (r < 4.5) failures.push(`${theme} Offline text ${r}:1`);
      }
    }
    assert.deepEqual([...new Set(failures)], [], "every text 4.5:1, every outline 3:1");
  });

  test("a title the bar cuts is whole in its tooltip, down to a bar too narrow to show it", async () => {
    const title = "Call the printers about the second proof";
    const slot = await slotLooking({ status: "pending", title }, HOUR_MS);
    await showSlotIn(page, svc, slot);
    const label = bar(page, slot.id).locator(".qv-bar-label");
    assert.ok(await label.evaluate((l) => l.scrollWidth > l.clientWidth), "the bar cuts the title");
    assert.equal(await label.getAttribute("title"), title);

    // Zoomed out until the bar draws no label at all.
    for (let i = 0; i < 40 && (await bar(page, slot.id).boundingBox()).width > 15; i += 1) {
      const { x, y } = await centreOf(bar(page, slot.id));
      await page.mouse.move(x, y);
      await page.mouse.wheel(0, 200);
      await nextFrames(page);
    }
    await page.waitForFunction((id) => !document.querySelector(`[data-slot-bar][data-slot-id="${id}"] .qv-bar-label`), slot.id);
    const tip = await bar(page, slot.id).getAttribute("title");
    assert.ok(tip?.startsWith(title), `the bar's own tooltip names it (${JSON.stringify(tip)})`);
  });

  test("of an evening and the next morning Offline, joined, the wider half says Offline", async () => {
    const snapshot = await svc.timeline();
    const now = zonedNow(zone);
    const ana = snapshot.slots.filter((s) => s.assigneeId === ANA);
    const eveningEnds = new Set(ana.filter((s) => s.delta === "evening").map((s) => Date.parse(s.endAt)));
    // The first morning to come that the evening before it touches.
    const morning = ana
      .filter((s) => s.delta === "morning" && Date.parse(s.startAt) > now && eveningEnds.has(Date.parse(s.startAt)))
      .sort((a, b) => Date.parse(a.startAt) - Date.parse(b.startAt))[0];
    assert.ok(morning, "a morning Offline joined to the evening before it");
    await page.evaluate(() => localStorage.removeItem("tidemarrow.theme"));
    await showSlotIn(page, svc, morning);
    // Out a little, so that the evening before shows too.
    const { x, y } = await centreOf(bar(page, morning.id));
    await page.mouse.move(x, y);
    for (let i = 0; i < 3; i += 1) {
      await page.mouse.wheel(0, 150);
      await nextFrames(page);
    }
    await untilRowSettled(page, ANA);
    const pairs = await page.evaluate((rowId) => {
      const row = document.querySelector(`[data-assignee-row="${rowId}"]`);
      const bodies = [...row.querySelectorAll("[data-slot-bar]")].map((el) => ({
        el,
        body: el.matches(".qv-bar-body") ? el : el.querySelector(":scope > .qv-bar-body"),
      }));
      const seen = (b) => ({ width: b.el.getBoundingClientRect().width, label: b.body?.querySelector(".qv-bar-label")?.textContent ?? "" });
      const evenings = bodies.filter((b) => b.body?.classList.contains("qv-join-right"));
      const mornings = bodies.filter((b) => b.body?.classList.contains("qv-join-left"));
      return evenings
        .map((e) => {
          const right = e.el.getBoundingClientRect().right;
          const m = mornings.find((b) => Math.abs(b.el.getBoundingClientRect().left - right) < 1);
          return m ? { evening: seen(e), morning: seen(m) } : null;
        })
        .filter(Boolean);
    }, ANA);
    assert.ok(pairs.length > 0, "a joined evening and morning in sight");
    for (const { evening, morning } of pairs) {
      const wider = morning.width > evening.width ? morning : evening;
      const narrower = wider === morning ? evening : morning;
      assert.equal(wider.label, "Offline", `the wider half is labelled (${JSON.stringify({ evening, morning })})`);
      assert.equal(narrower.label, "", "the narrower half is not");
    }
  });
});
