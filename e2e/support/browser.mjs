// Chromium on a fresh profile (its own user-data folder), a clean tab per
// test over empty local storage, and a record of what the page did
// (navigations, uncaught errors, failed requests) for the test to check.

import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

export const SERVICE_URL = requiredEnv("TIDEMARROW_URL");
export const PASSWORD = requiredEnv("TIDEMARROW_PASSWORD");
export const SEEDED_PEOPLE = ["Ana", "Bruno", "Carla"];

/**
 * The instant the file runs at (UTC ms), on which support/suite.sh fixed the
 * service's clock: the page's clock and the tests' "now" are fixed on it too,
 * so that the three agree on today and the past. Null where nothing fixed a
 * clock (the page benchmark runs on the real one).
 */
export const FIXED_NOW_MS = process.env.E2E_NOW_MS ? Number(process.env.E2E_NOW_MS) : null;
if (FIXED_NOW_MS != null && !Number.isFinite(FIXED_NOW_MS)) throw new Error(`E2E_NOW_MS is no number: ${process.env.E2E_NOW_MS}`);

/** The tests' now, in UTC ms: the file's fixed instant, else the real clock. */
export const testNow = () => FIXED_NOW_MS ?? Date.now();

export const CHROMIUM_ARGS = [
  "--headless",
  // Chromium refuses to start its sandbox as root (a container's user);
  // anyone else keeps it.
  ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

function requiredEnv(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run the tests through e2e/run.sh`);
  return value;
}

/**
 * Opens a fresh profile (one per test file: a browser start is the slow part).
 * `extraArgs`: more switches for Chromium (the page benchmark's).
 * `freshPage()` gives each test a new tab over empty local storage and a new
 * record; `close()` ends the browser and deletes the profile.
 */
export async function openBrowser({ extraArgs = [] } = {}) {
  const profileDir = await mkdtemp(path.join(process.env.E2E_TMP || tmpdir(), "profile-"));
  // A persistent context is how playwright passes --user-data-dir.
  const context = await chromium.launchPersistentContext(profileDir, {
    executablePath: process.env.CHROMIUM_BIN || "/usr/bin/chromium",
    headless: true,
    args: [...CHROMIUM_ARGS, ...extraArgs],
    viewport: { width: 1440, height: 900 },
    locale: "en-GB",
    timezoneId: "UTC",
  });
  let current = context.pages()[0] ?? null;

  return {
    async freshPage() {
      await current?.close();
      // Fixed again for each tab: a test that ran the page's clock on
      // (page.clock.install) leaves it running for the whole context. Timers
      // still fire; only the time of day the page reads stands still.
      if (FIXED_NOW_MS != null) await context.clock.setFixedTime(FIXED_NOW_MS);
      const page = await context.newPage();
      current = page;
      await clearOriginStorage(page);
      trackRequests(page);
      const record = { navigations: 0, pageErrors: [], failedRequests: [] };
      page.on("framenavigated", (frame) => {
        if (frame === page.mainFrame()) record.navigations += 1;
      });
      page.on("pageerror", (error) => record.pageErrors.push(error.message));
      page.on("response", (response) => {
        if (response.status() >= 400) record.failedRequests.push(`${response.status()} ${new URL(response.url()).pathname}`);
      });
      return { page, record };
    },
    async close() {
      await context.close();
      await rm(profileDir, { recursive: true, force: true });
    },
  };
}

// Empties the service origin's local storage from a blank page of that origin
// that never reaches the service, so the page under test has not run yet.
async function clearOriginStorage(page) {
  const blank = new URL("/__e2e_blank__", SERVICE_URL).href;
  await page.route(blank, (route) => route.fulfill({ contentType: "text/html", body: "<!doctype html><title>blank</title>" }));
  await page.goto(blank);
  await page.evaluate(() => localStorage.clear());
  await page.unroute(blank);
  await page.context().clearCookies();
}

// The requests each tab has in flight, for `settled`. The event stream
// stays open as long as the page does: it is no work that ends.
const inFlight = new WeakMap();

function trackRequests(page) {
  const open = new Set();
  inFlight.set(page, open);
  page.on("request", (request) => {
    if (new URL(request.url()).pathname !== "/api/events") open.add(request);
  });
  const done = (request) => open.delete(request);
  page.on("requestfinished", done);
  page.on("requestfailed", done);
}

/**
 * The page once every request it started has finished: none in flight, and
 * still none two frames later (what the page sends after an answer, such as
 * the next queued write, has started by then). The load state alone does
 * not say it: "networkidle" is reached once after a load and then holds,
 * whatever the page sends later. Fails after `timeout` ms, naming the
 * requests still in flight.
 */
export async function settled(page, { timeout = 15_000 } = {}) {
  await page.waitForLoadState("networkidle");
  const open = inFlight.get(page);
  if (!open) return;
  const until = Date.now() + timeout;
  for (;;) {
    while (open.size > 0) {
      if (Date.now() > until) {
        const names = [...open].map((r) => `${r.method()} ${new URL(r.url()).pathname}`);
        throw new Error(`the page still waits on ${names.join(", ")} after ${timeout} ms`);
      }
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    await page.evaluate(
      () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))),
    );
    if (open.size === 0) return;
  }
}
