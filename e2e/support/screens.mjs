// What the tests look for on the page's two screens.

import { PASSWORD } from "./browser.mjs";

export function signInScreen(page) {
  const card = page.locator('[data-screen="initial screen"] form[data-card="auth-card"]');
  return {
    card,
    // The heading, not the button of the same text.
    title: card.getByText("Sign in", { exact: true }).and(page.locator("div")),
    name: card.getByPlaceholder("Name", { exact: true }),
    password: card.getByPlaceholder("Password", { exact: true }),
    terms: card.getByRole("checkbox"),
    submit: card.getByRole("button", { name: "Sign in" }),
    error: card.getByRole("alert"),
  };
}

export function timelineScreen(page) {
  const viewport = page.locator("[data-timeline-viewport]");
  return {
    viewport,
    rows: viewport.locator("[data-assignee-row]"),
    ruler: viewport.locator("[data-scale]"),
    rulerLabels: viewport.locator("[data-scale] .timeline-date-label"),
    nowPointer: viewport.locator('img[src="/brand/current-time/pointer.svg"]'),
  };
}

/** Signs in from the sign-in screen, ticking the terms when they are asked. */
export async function signIn(page, name = "Ana", password = PASSWORD) {
  const form = signInScreen(page);
  await form.name.fill(name);
  await form.password.fill(password);
  if (await form.terms.count()) await form.terms.check();
  await form.submit.click();
}

/**
 * Waits for the timeline to have loaded. The screen only draws its viewport
 * once a snapshot has arrived; a failed load shows a message instead, which
 * the error then carries.
 */
export async function waitForTimeline(page) {
  const tl = timelineScreen(page);
  try {
    await tl.viewport.waitFor({ state: "visible" });
  } catch (error) {
    const body = (await page.locator("body").innerText().catch(() => "")).trim();
    throw new Error(`the timeline did not appear; the page shows: ${JSON.stringify(body.slice(0, 400))}`, { cause: error });
  }
  return tl;
}

/** Names of the timeline's rows, top to bottom as drawn. */
export async function rowNames(tl) {
  return tl.rows.evaluateAll((rows) =>
    rows
      .map((row) => ({
        top: row.getBoundingClientRect().top,
        name: row.querySelector("[data-row-drag] .truncate")?.textContent?.trim() ?? "",
      }))
      .sort((a, b) => a.top - b.top)
      .map((r) => r.name),
  );
}

export const sessionToken = (page) => page.evaluate(() => localStorage.getItem("tidemarrow.sessionToken"));
