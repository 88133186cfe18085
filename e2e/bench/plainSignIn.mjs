// Sign-in to the first bars in a Chromium that no driver inspects. The
// driver the rest of the benchmark uses follows every request through the
// browser's network inspection, which keeps a decoded copy of each reply's
// body on the page's own thread: for a team's snapshot (megabytes of JSON)
// that adds a seventh of a second to the load, which no user's browser
// does. Here Chromium is spoken to over its own debugging pipe, and only
// its page and script domains are used.
//
//   const figures = await plainSignIn({ url, login, password, args });
//   // { total, service, sinceReply } in ms, as the driven sign-in reports them

import { spawn } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Chromium's debugging pipe: JSON messages each ended by a NUL, commands answered by id. */
class DebugPipe {
  constructor(child) {
    this.child = child;
    this.next = 1;
    this.waiting = new Map();
    let pending = "";
    child.stdio[4].on("data", (chunk) => {
      pending += chunk.toString("utf8");
      for (let end = pending.indexOf("\0"); end >= 0; end = pending.indexOf("\0")) {
        const message = JSON.parse(pending.slice(0, end));
        pending = pending.slice(end + 1);
        const waiter = message.id != null && this.waiting.get(message.id);
        if (!waiter) continue;
        this.waiting.delete(message.id);
        if (message.error) waiter.reject(new Error(`${waiter.method}: ${message.error.message}`));
        else waiter.resolve(message.result);
      }
    });
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.next++;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject, method });
      this.child.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + "\0");
    });
  }
}

/** A page script's value (a promise's, when it returns one); a thrown error becomes ours. */
async function evaluate(pipe, sessionId, expression) {
  const { result, exceptionDetails } = await pipe.send("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true }, sessionId);
  if (exceptionDetails) throw new Error(`in the page: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
  return result.value;
}

async function until(pipe, sessionId, expression, what, ms = 30_000) {
  const end = Date.now() + ms;
  while (!(await evaluate(pipe, sessionId, expression))) {
    if (Date.now() > end) throw new Error(`plain sign-in: ${what} did not come within ${ms / 1000} s`);
    await sleep(20);
  }
}

// Before the page's own scripts: the moment the form is sent.
const RECORD_SUBMIT = `window.__plain = {}; document.addEventListener("submit", () => (window.__plain.submitAt ??= performance.now()), true);`;

// Fills the sign-in card as a person types (React reads the input events).
const fillForm = (login, password) => `(() => {
  const card = document.querySelector('[data-screen="initial screen"] form[data-card="auth-card"]');
  const type = (input, text) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  };
  type(card.querySelector('input[placeholder="Name"]'), ${JSON.stringify(login)});
  type(card.querySelector('input[placeholder="Password"]'), ${JSON.stringify(password)});
  const terms = card.querySelector('input[type="checkbox"]');
  if (terms && !terms.checked) terms.click();
})()`;

const SUBMIT = `[...document.querySelectorAll('form[data-card="auth-card"] button')].find((b) => b.textContent.trim() === "Sign in").click()`;

// As the driven sign-in: the first frame that shows a bar, and the snapshot request's own span.
const FIRST_BARS = `new Promise((resolve) => {
  const look = () => {
    if (!document.querySelector("[data-slot-bar]")) return requestAnimationFrame(look);
    const at = performance.now();
    const reply = performance.getEntriesByType("resource").find((e) => e.name.includes("/api/invoke/get_timeline"));
    resolve({
      total: at - window.__plain.submitAt,
      service: reply ? reply.responseEnd - reply.startTime : NaN,
      sinceReply: reply ? at - reply.responseEnd : NaN,
    });
  };
  look();
})`;

/**
 * Opens `url` in a new Chromium on a fresh profile, signs in with `login`
 * and `password` (ticking the terms), and measures until the first bar is
 * drawn. `args`: Chromium's switches (the window size among them).
 */
export async function plainSignIn({ url, login, password, chromium = "/usr/bin/chromium", args = [], tmp = tmpdir(), profileTo = "" }) {
  const profile = await mkdtemp(path.join(tmp, "plain-profile-"));
  // The zone and language the driven browser is given.
  const child = spawn(chromium, [...args, "--lang=en-GB", `--user-data-dir=${profile}`, "--remote-debugging-pipe", "about:blank"], {
    stdio: ["ignore", "ignore", "ignore", "pipe", "pipe"],
    env: { ...process.env, TZ: "UTC" },
  });
  const exited = new Promise((r) => child.once("exit", r));
  try {
    const pipe = new DebugPipe(child);
    const { targetId } = await pipe.send("Target.createTarget", { url: "about:blank" });
    const { sessionId } = await pipe.send("Target.attachToTarget", { targetId, flatten: true });
    await pipe.send("Page.enable", {}, sessionId);
    await pipe.send("Page.addScriptToEvaluateOnNewDocument", { source: RECORD_SUBMIT }, sessionId);
    await pipe.send("Page.navigate", { url }, sessionId);
    await until(pipe, sessionId, `!!document.querySelector('form[data-card="auth-card"] input[placeholder="Name"]')`, "the sign-in card");
    await evaluate(pipe, sessionId, fillForm(login, password));
    // With `profileTo`, a CPU profile from the click to the first bars (for Chromium's devtools).
    if (profileTo) {
      await pipe.send("Profiler.enable", {}, sessionId);
      await pipe.send("Profiler.setSamplingInterval", { interval: 200 }, sessionId);
      await pipe.send("Profiler.start", {}, sessionId);
    }
    // A moment for the typed values to reach the form's state, as between a person's keys and the click.
    await sleep(200);
    await evaluate(pipe, sessionId, SUBMIT);
    const figures = await Promise.race([
      evaluate(pipe, sessionId, FIRST_BARS),
      sleep(60_000).then(() => {
        throw new Error("plain sign-in: no bar within 60 s");
      }),
    ]);
    if (profileTo) {
      const { profile: cpu } = await pipe.send("Profiler.stop", {}, sessionId);
      await writeFile(profileTo, JSON.stringify(cpu));
    }
    // Asked to close, the browser ends its own helper processes before it exits.
    await pipe.send("Browser.close").catch(() => {});
    await Promise.race([exited, sleep(5000)]);
    return figures;
  } finally {
    child.kill();
    await Promise.race([exited, sleep(5000)]);
    // A helper process may still write a file or two into the profile as it ends.
    await rm(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }).catch(() => {});
  }
}
