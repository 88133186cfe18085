// The timeline page on a generated team, measured in headless Chromium:
// sign-in to the first bars (the service's first visitor, and again after
// the gestures, each in a Chromium no driver inspects, see plainSignIn.mjs;
// the driven sign-ins beside them), frame times and long tasks during a
// horizontal pan, a zoom out and in (a frame's wheel at a time, and by a
// mouse's notches), a vertical scroll through every person (likewise) and a
// two-second drag in a busy row, and the JS heap afterwards. A benchmark, not
// a test: it prints figures and the goals beside them, and fails only when
// the page cannot be driven at all.
//
// Run through e2e/bench/run.sh (`make bench-page`), which prepares the team.

import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { CHROMIUM_ARGS, openBrowser } from "../support/browser.mjs";
import { plainSignIn } from "./plainSignIn.mjs";
import { signInScreen, waitForTimeline } from "../support/screens.mjs";

process.env.E2E_TMP ??= process.env.BENCH_TMP;
const SHOTS = process.env.BENCH_SCREENSHOTS || "";
// A folder to keep a CPU profile of each gesture in (open them in Chromium's devtools).
const PROFILES = process.env.BENCH_PROFILES || "";
// A folder to keep a trace of each gesture in, with a summary of where the
// main thread's CPU time went by event (paint, hit tests, style, layout, ...).
const TRACES = process.env.BENCH_TRACES || "";
// Put before the names of the kept profiles and traces (run.sh: the round and the page's folder).
const RUN_LABEL = process.env.BENCH_RUN_LABEL ? `${process.env.BENCH_RUN_LABEL}-` : "";
const fileName = (name, ext) => `${RUN_LABEL}${name.replaceAll(" ", "-")}.${ext}`;
// Only these gestures, when given (a comma-separated list of pan, zoom, zoom-notches, scroll, scroll-notches, drag, drop).
const ONLY = new Set((process.env.BENCH_GESTURES || "").split(",").map((s) => s.trim()).filter(Boolean));
const wanted = (name) => ONLY.size === 0 || ONLY.has(name);
const GOALS = { frameP95: 20, longTask: 50, firstBars: 700, heapMB: 100, dropAdopted: 50 };
// Stepped: each input waits until the page has drawn it (two frames) instead
// of a frame's time, and a gesture takes a fixed number of steps. The frame
// times then mean nothing, but the work a step costs (the CPU time of the
// trace, divided by the steps) is the same whatever the machine's load: the
// figure for comparing two builds on a busy machine.
const STEPPED = process.env.BENCH_STEPPED === "1";
const FRAME_MS = 16;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Long tasks from the first script on, and a frame recorder started and
// stopped around each gesture.
function instrument() {
  const bench = (window.__bench = { longTasks: [], frames: [], recording: false, from: 0 });
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) bench.longTasks.push({ start: e.startTime, duration: e.duration });
  }).observe({ type: "longtask", buffered: true });
  document.addEventListener("submit", () => (bench.submitAt ??= performance.now()), true);
}

async function startFrames(page) {
  await page.evaluate(() => {
    const b = window.__bench;
    b.frames = [];
    b.recording = true;
    b.from = performance.now();
    let last = null;
    const tick = (t) => {
      if (!b.recording) return;
      if (last != null) b.frames.push(t - last);
      last = t;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
}

async function stopFrames(page) {
  // Let the last input's work land in a frame before stopping.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  return page.evaluate(() => {
    const b = window.__bench;
    b.recording = false;
    return { frames: b.frames, longTasks: b.longTasks.filter((t) => t.start >= b.from).map((t) => t.duration) };
  });
}

function quantile(sorted, q) {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

function summary(name, { frames, longTasks }) {
  const sorted = [...frames].sort((a, b) => a - b);
  return {
    gesture: name,
    frames: frames.length,
    p50: quantile(sorted, 0.5),
    p95: quantile(sorted, 0.95),
    max: sorted.at(-1) ?? NaN,
    // Frames that missed their turn: a finer figure than a p95 that sits on a whole frame.
    late: frames.filter((f) => f > GOALS.frameP95).length,
    longTasks: longTasks.length,
    longestTask: longTasks.length ? Math.max(...longTasks) : 0,
  };
}

// Where the main thread's time went (ms): script, style, layout, the rest of the tasks.
async function mainThreadTimes(cdp) {
  const { metrics } = await cdp.send("Performance.getMetrics");
  const get = (name) => (metrics.find((m) => m.name === name)?.value ?? 0) * 1000;
  return { script: get("ScriptDuration"), style: get("RecalcStyleDuration"), layout: get("LayoutDuration"), task: get("TaskDuration") };
}

async function measure(page, name, gesture) {
  await sleep(300);
  const metricsCdp = await page.context().newCDPSession(page);
  await metricsCdp.send("Performance.enable");
  const before = await mainThreadTimes(metricsCdp);
  const cdp = PROFILES ? await page.context().newCDPSession(page) : null;
  if (cdp) {
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.start");
  }
  const tracing = TRACES ? await startTrace(page) : null;
  await startFrames(page);
  const steps = await gesture();
  const result = summary(name, await stopFrames(page));
  result.steps = steps;
  if (tracing) {
    const { byEvent, cpu } = await stopTrace(tracing, name);
    Object.assign(result, { byEvent, cpu });
  }
  const after = await mainThreadTimes(metricsCdp);
  await metricsCdp.detach();
  const spent = (k) => Math.round(after[k] - before[k]);
  result.split = `script ${spent("script")}, style ${spent("style")}, layout ${spent("layout")}, other ${spent("task") - spent("script") - spent("style") - spent("layout")} ms`;
  if (cdp) {
    const { profile } = await cdp.send("Profiler.stop");
    await mkdir(PROFILES, { recursive: true });
    await writeFile(path.join(PROFILES, fileName(name, "cpuprofile")), JSON.stringify(profile));
    await cdp.detach();
  }
  return result;
}

async function startTrace(page, moreCategories = "") {
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on("Tracing.dataCollected", ({ value }) => events.push(...value));
  const categories = process.env.BENCH_TRACE_CATEGORIES || "devtools.timeline,disabled-by-default-devtools.timeline";
  await cdp.send("Tracing.start", { categories: moreCategories ? `${categories},${moreCategories}` : categories, transferMode: "ReportEvents" });
  return { cdp, events };
}

/** Stops the trace, keeps it, and sums the main thread's complete events by name (self time, ms). */
async function stopTrace({ cdp, events }, name) {
  const done = new Promise((r) => cdp.once("Tracing.tracingComplete", r));
  await cdp.send("Tracing.end");
  await done;
  await cdp.detach();
  await mkdir(TRACES, { recursive: true });
  await writeFile(path.join(TRACES, fileName(name, "json")), JSON.stringify({ traceEvents: events }));
  const main = events.find((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain");
  const onMain = (e) => main && e.pid === main.pid && e.tid === main.tid;
  const spans = events.filter((e) => onMain(e) && e.ph === "X" && e.dur > 0).sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const selfBy = new Map();
  const stack = [];
  for (const e of spans) {
    while (stack.length && stack.at(-1).ts + stack.at(-1).dur <= e.ts) stack.pop();
    const parent = stack.at(-1);
    // CPU time where the trace has it: a busy machine stretches wall time.
    const spent = e.tdur ?? e.dur;
    if (parent) selfBy.set(parent.name, (selfBy.get(parent.name) ?? 0) - spent);
    selfBy.set(e.name, (selfBy.get(e.name) ?? 0) + spent);
    stack.push(e);
  }
  const byEvent = [...selfBy].sort((a, b) => b[1] - a[1]).slice(0, 8).map(([n, us]) => `${n} ${Math.round(us / 1000)}`).join(", ");
  return { byEvent, cpu: cpuPerFrame(events, onMain), events, onMain };
}

/**
 * The main thread's CPU time from the last byte of the first snapshot
 * (get_timeline) to the first bars seen (the page's "bench-first-bars" mark):
 * reading the snapshot, laying it out and drawing it.
 */
function cpuAfterReply(events, onMain) {
  const request = events.find((e) => e.name === "ResourceSendRequest" && e.args?.data?.url?.includes("/api/invoke/get_timeline"));
  const id = request?.args?.data?.requestId;
  const finish = events.find((e) => e.name === "ResourceFinish" && e.args?.data?.requestId === id);
  const mark = events.find((e) => e.name === "bench-first-bars");
  if (!finish || !mark) return NaN;
  const from = finish.ts;
  const to = mark.ts;
  let cpu = 0;
  let end = -Infinity;
  for (const t of events.filter((e) => onMain(e) && e.ph === "X" && e.name === "RunTask" && e.tdur != null).sort((a, b) => a.ts - b.ts)) {
    if (t.ts < end) continue;
    end = t.ts + t.dur;
    if (t.ts + t.dur <= from || t.ts >= to) continue;
    // A task that straddles an end counts in proportion.
    const part = (Math.min(to, t.ts + t.dur) - Math.max(from, t.ts)) / t.dur;
    cpu += (t.tdur / 1000) * part;
  }
  return cpu;
}

/**
 * The main thread's CPU time per frame (the trace's thread time, which a busy
 * machine stretches far less than the wall time): the top-level tasks that
 * start between one animation frame and the next, summed. Also the longest
 * task by CPU time.
 */
function cpuPerFrame(events, onMain) {
  const frames = events.filter((e) => onMain(e) && e.ph === "b" && e.name === "AnimationFrame").map((e) => e.ts).sort((a, b) => a - b);
  const tasks = events.filter((e) => onMain(e) && e.ph === "X" && e.name === "RunTask" && e.tdur != null).sort((a, b) => a.ts - b.ts);
  const top = [];
  for (const t of tasks) if (!top.length || t.ts >= top.at(-1).ts + top.at(-1).dur) top.push(t);
  if (frames.length < 2) return null;
  const perFrame = new Array(frames.length - 1).fill(0);
  let i = 0;
  for (const t of top) {
    while (i < frames.length - 1 && t.ts >= frames[i + 1]) i++;
    if (t.ts < frames[0] || i >= frames.length - 1) continue;
    perFrame[i] += t.tdur / 1000;
  }
  const sorted = [...perFrame].sort((a, b) => a - b);
  return {
    p50: quantile(sorted, 0.5),
    p95: quantile(sorted, 0.95),
    max: sorted.at(-1),
    total: perFrame.reduce((a, b) => a + b, 0),
    longestTask: Math.max(0, ...top.map((t) => t.tdur / 1000)),
  };
}

/** Between two inputs: a frame's time, or (stepped) until the page has drawn the last one. */
let benchPage = null;
function pause() {
  if (!STEPPED) return sleep(FRAME_MS);
  return benchPage.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

// Runs `step(i, elapsed)` about once a frame for `ms` (stepped: ms / 16 times); returns the steps taken.
async function during(ms, step) {
  const start = Date.now();
  let i = 0;
  const more = () => (STEPPED ? i < Math.round(ms / FRAME_MS) : Date.now() - start < ms);
  while (more()) {
    await step(i++, Date.now() - start);
    await pause();
  }
  return i;
}

async function geometry(page) {
  return page.evaluate(() => {
    const ruler = document.querySelector("[data-scale]")?.parentElement ?? document.querySelector("[data-timeline-viewport]");
    const viewport = document.querySelector("[data-timeline-viewport]").getBoundingClientRect();
    const track = ruler.getBoundingClientRect();
    return { trackLeft: track.left, trackRight: track.right, top: viewport.top + 40, bottom: viewport.bottom };
  });
}

async function signInTimed(page) {
  const form = signInScreen(page);
  await form.name.fill("Ana");
  await form.password.fill(process.env.TIDEMARROW_PASSWORD);
  if (await form.terms.count()) await form.terms.check();
  await form.submit.click();
  await page.waitForFunction(
    () => {
      if (!document.querySelector("[data-slot-bar]")) return false;
      if (window.__bench.firstBarsAt == null) {
        window.__bench.firstBarsAt = performance.now();
        // For a trace of the sign-in: where the first bars were seen.
        performance.mark("bench-first-bars");
      }
      return true;
    },
    null,
    { polling: "raf", timeout: 60_000 },
  );
  return page.evaluate(() => {
    const b = window.__bench;
    // The service's part: the first snapshot's request, from its start to the reply's last byte.
    const reply = performance.getEntriesByType("resource").find((e) => e.name.includes("/api/invoke/get_timeline"));
    return {
      total: b.firstBarsAt - b.submitAt,
      service: reply ? reply.responseEnd - reply.startTime : NaN,
      sinceReply: reply ? b.firstBarsAt - reply.responseEnd : NaN,
    };
  });
}

async function openSignedIn(browser, label = "sign-in") {
  const { page } = await browser.freshPage();
  page.setDefaultTimeout(60_000);
  await page.addInitScript(instrument);
  await page.goto(process.env.TIDEMARROW_URL);
  // With a profile folder, the sign-in up to the first bars is profiled too.
  const cdp = PROFILES ? await page.context().newCDPSession(page) : null;
  if (cdp) {
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.start");
  }
  // With a trace folder, the page's CPU time from the snapshot's last byte to the first bars.
  const tracing = TRACES ? await startTrace(page, "blink.user_timing") : null;
  const firstBars = await signInTimed(page);
  if (tracing) {
    const { events, onMain } = await stopTrace(tracing, label);
    firstBars.pageCpu = cpuAfterReply(events, onMain);
  }
  if (cdp) {
    const { profile } = await cdp.send("Profiler.stop");
    await mkdir(PROFILES, { recursive: true });
    await writeFile(path.join(PROFILES, fileName(label, "cpuprofile")), JSON.stringify(profile));
    await cdp.detach();
  }
  await waitForTimeline(page);
  return { page, firstBars };
}

/**
 * Of the people's rows in full view that hold a bar the drag can move (not
 * past, not guarded, a task or a movable Offline part: the bar says so
 * itself), the one with the most bars in sight (on the track, not merely
 * mounted), and the bars that may be dragged, best first: a piece of a task
 * of several pieces (a title that two bars of the row show), then a task,
 * then a movable Offline part (lunch), each the nearest the middle first. A
 * row about as busy that holds such a piece goes before one that does not: a
 * piece's hover dims every other bar drawn, the heavier drag, and whether the
 * busiest row holds one depends on the hour the benchmark runs at.
 */
async function busyRow(page, g) {
  return page.evaluate(({ left, right }) => {
    const middle = (left + right) / 2;
    const rows = [];
    for (const row of document.querySelectorAll("[data-assignee-row]")) {
      const r = row.getBoundingClientRect();
      if (r.top < 0 || r.bottom > window.innerHeight) continue;
      const inSight = [...row.querySelectorAll("[data-slot-bar]")]
        .map((el) => ({ el, r: el.getBoundingClientRect(), text: (el.textContent || el.getAttribute("aria-label") || "").trim() }))
        .filter(({ r }) => r.right > left && r.left < right);
      // A press at the bar's middle must land on the bar itself, not on a resize handle.
      const pressable = ({ el, r }) => {
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return hit?.closest("[data-slot-bar]") === el && !hit.closest("[data-slot-handle]");
      };
      const movable = inSight.filter((b) => b.el.hasAttribute("data-draggable") && b.r.left > left && b.r.right < right && pressable(b));
      if (movable.length === 0) continue;
      const shown = new Map();
      for (const b of row.querySelectorAll("[data-slot-bar]")) {
        const t = (b.textContent || "").trim();
        if (t) shown.set(t, (shown.get(t) ?? 0) + 1);
      }
      const offline = (b) => /^Offline/.test(b.text);
      const kind = (b) => (offline(b) ? 2 : (shown.get(b.text) ?? 0) > 1 ? 0 : 1);
      const near = (b) => Math.abs(b.r.left + b.r.width / 2 - middle);
      movable.sort((a, b) => kind(a) - kind(b) || near(a) - near(b));
      rows.push({ id: row.dataset.assigneeRow, bars: inSight.length, piece: kind(movable[0]) === 0, movable });
    }
    if (rows.length === 0) return null;
    const most = Math.max(...rows.map((r) => r.bars));
    const best = rows.filter((r) => r.bars >= most * 0.95).sort((a, b) => Number(b.piece) - Number(a.piece) || b.bars - a.bars)[0];
    return {
      person: best.id,
      bars: best.bars,
      candidates: best.movable.slice(0, 12).map((bar) => ({ slot: bar.el.dataset.slotId, x: bar.r.left + bar.r.width / 2, y: bar.r.top + bar.r.height / 2 })),
    };
  }, { left: g.trackLeft, right: g.trackRight });
}

/**
 * Of a row's candidates, the first whose hover dims the other bars (a piece
 * of a task of several pieces), or else the first.
 */
async function barToDrag(page, candidates) {
  for (const c of candidates) {
    await page.mouse.move(c.x, c.y);
    await sleep(200);
    if (await page.evaluate(() => document.querySelector("[data-dim-layer], [data-dim-bars]") != null)) return { ...c, piece: true };
  }
  return { ...candidates[0], piece: false };
}

/**
 * How much the timeline holds: its elements and the bars among them. Paint,
 * hit tests and layering grow with the elements, so a change that draws the
 * same with fewer shows here even on a machine too busy for steady frames.
 */
function domSize(page) {
  return page.evaluate(() => ({
    elements: document.querySelectorAll("[data-timeline-viewport] *").length,
    bars: document.querySelectorAll("[data-slot-bar]").length,
  }));
}

/**
 * The compositor's layers (BENCH_LAYERS=1): their number, area, and why each
 * was made. Each layer is drawn and kept on every frame, so fewer of them is
 * less work whatever the machine's load.
 */
async function layerSummary(page) {
  const cdp = await page.context().newCDPSession(page);
  let layers = null;
  cdp.on("LayerTree.layerTreeDidChange", (e) => {
    if (e.layers) layers = e.layers;
  });
  await cdp.send("LayerTree.enable");
  // The tree is told on the next commit: a change of nothing but a test element's colour makes one.
  await page.evaluate(() => {
    const probe = document.body.appendChild(document.createElement("div"));
    probe.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;background:transparent";
    requestAnimationFrame(() => requestAnimationFrame(() => probe.remove()));
  });
  for (let i = 0; i < 30 && !layers; i++) await sleep(100);
  const reasons = new Map();
  let area = 0;
  const details = [];
  for (const l of layers ?? []) {
    area += l.width * l.height;
    const { compositingReasonIds = [] } = await cdp.send("LayerTree.compositingReasons", { layerId: l.layerId }).catch(() => ({}));
    for (const r of compositingReasonIds.length ? compositingReasonIds : ["(none)"]) reasons.set(r, (reasons.get(r) ?? 0) + 1);
    if (process.env.BENCH_LAYER_DETAILS) {
      let node = "";
      if (l.backendNodeId) {
        const d = await cdp.send("DOM.describeNode", { backendNodeId: l.backendNodeId }).catch(() => null);
        node = d ? `${d.node.nodeName} ${(d.node.attributes ?? []).join(" ").slice(0, 120)}` : "";
      }
      details.push(`${l.layerId} parent ${l.parentLayerId ?? "-"} at ${Math.round(l.offsetX)},${Math.round(l.offsetY)} ${Math.round(l.width)}x${Math.round(l.height)} draws ${l.drawsContent} [${compositingReasonIds.join(",")}] ${node}`);
    }
  }
  if (process.env.BENCH_LAYER_DETAILS) await writeFile(process.env.BENCH_LAYER_DETAILS, details.join("\n") + "\n");
  await cdp.send("LayerTree.disable");
  await cdp.detach();
  const why = [...reasons].sort((a, b) => b[1] - a[1]).map(([r, n]) => `${r} ${n}`).join(", ");
  return `${layers?.length ?? 0} layers, ${(area / 1e6).toFixed(1)} Mpx; ${why}`;
}

const domText = ({ elements, bars }) => `${elements} elements for ${bars} bars, ${(elements / Math.max(1, bars)).toFixed(2)} a bar`;

async function gestures(page) {
  const g = await geometry(page);
  const mid = { x: (g.trackLeft + g.trackRight) / 2, y: (g.top + g.bottom) / 2 };
  const results = [];

  await page.mouse.move(mid.x, mid.y);
  benchPage = page;
  if (wanted("pan")) results.push(await measure(page, "horizontal pan", () => during(2000, () => page.mouse.wheel(40, 0))));
  // As many steps out as back in, so the drag below runs at the start's scale.
  let out = 0;
  if (wanted("zoom")) {
    results.push(
      await measure(page, "zoom out and in", async () => {
        await during(1000, () => (out++, page.mouse.wheel(0, 20)));
        for (let i = 0; i < out; i++) {
          await page.mouse.wheel(0, -20);
          await pause();
        }
        return 2 * out;
      }),
    );
  }
  if (wanted("zoom-notches")) results.push(await zoomByNotches(page));
  if (wanted("scroll")) results.push(await scrollThrough(page, g, mid));
  if (wanted("scroll-notches")) results.push(await scrollByNotches(page, g, mid));
  if (wanted("drag")) results.push(await dragInBusyRow(page, g, mid));
  if (wanted("drop")) drops.push(await dropAnswer(page, g), await dropAnswer(page, g));
  return results;
}

/** The drops measured: their answer's bytes, and when it was taken and drawn after it arrived. */
const drops = [];

/**
 * A bar dropped a little later in its row: from the end of its answer's
 * arrival (the reply's resource timing) to the store's taking it (the page
 * marks "timeline-adopted") and to the next frame after that.
 */
async function dropAnswer(page, g) {
  // A drop the lay-out refuses (or one that lands where the bar was) sends
  // nothing to measure: try another bar, the other way.
  for (let attempt = 0; attempt < 4; attempt++) {
    const answer = await dropOnce(page, g, attempt);
    if (answer) return answer;
    await page.keyboard.press("Escape");
  }
  throw new Error("no drop was answered in four tries");
}

async function dropOnce(page, g, attempt) {
  await page.mouse.move(g.trackLeft / 2, (g.top + g.bottom) / 2);
  await sleep(300);
  await barsSettled(page);
  const row = await busyRow(page, g);
  if (!row) throw new Error("no bar to drop in a row in full view");
  // Away from the track's ends, so that the drag stays over the track.
  const inner = row.candidates.filter((c) => c.x > g.trackLeft + 100 && c.x < g.trackRight - 100);
  const candidates = inner.length > 0 ? inner : row.candidates;
  const bar = attempt === 0 ? await barToDrag(page, candidates) : candidates[attempt % candidates.length];
  const direction = attempt % 2 === 0 ? 1 : -1;
  await page.mouse.move(bar.x, bar.y);
  await sleep(300);
  await page.evaluate(() => {
    performance.clearResourceTimings();
    window.__dropFrames = [];
    const frame = (t) => {
      window.__dropFrames.push(t);
      if (window.__dropFrames.length < 1200) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
  await page.mouse.down();
  for (let i = 1; i <= 12; i++) {
    await page.mouse.move(bar.x + direction * i * 6, bar.y);
    await sleep(16);
  }
  const upAt = await page.evaluate(() => performance.now());
  await page.mouse.up();
  const answerOf = (at) =>
    performance
      .getEntriesByType("resource")
      .filter((e) => e.startTime >= at && /\/api\/invoke\/(move_slot|restore_rows|update_slot|duplicate_slot)$/.test(new URL(e.name).pathname))
      .pop();
  const answered = await page.waitForFunction((at) => {
    const reply = performance
      .getEntriesByType("resource")
      .filter((e) => e.startTime >= at && /\/api\/invoke\/(move_slot|restore_rows|update_slot|duplicate_slot)$/.test(new URL(e.name).pathname))
      .pop();
    const mark = performance.getEntriesByName("timeline-adopted").pop();
    return reply && mark && mark.startTime >= reply.responseEnd;
  }, upAt, { timeout: 10000 }).then(() => true, () => false);
  if (!answered) {
    console.error(`a drop of ${bar.slot} sent nothing; trying another bar`);
    return null;
  }
  await sleep(500);
  return page.evaluate(
    ({ at, source }) => {
      const answerOf = new Function(`return (${source})`)();
      const reply = answerOf(at);
      const mark = performance.getEntriesByName("timeline-adopted").pop();
      const frame = window.__dropFrames.find((t) => t >= mark.startTime);
      return {
        command: new URL(reply.name).pathname.split("/").pop(),
        bytes: reply.encodedBodySize,
        decodedBytes: reply.decodedBodySize,
        adopted: mark.startTime - reply.responseEnd,
        drawn: frame != null ? frame - reply.responseEnd : NaN,
      };
    },
    { at: upAt, source: answerOf.toString() },
  );
}

/** One notch of a mouse's wheel: what one click of it scrolls or zooms by. */
const NOTCH = 100;
/** Between the notches of a wheel spun fast, and the rest after one turned alone (long enough for a zoom to settle). */
const SPIN_MS = 40;
const REST_MS = 300;

/**
 * The zoom as a real mouse's wheel turns it, over the track: single notches
 * out and back in, each left to settle, then as many spun fast each way.
 */
async function zoomByNotches(page) {
  return measure(page, "zoom by wheel notches", async () => {
    let steps = 0;
    for (const [dy, wait] of [
      [NOTCH, REST_MS],
      [-NOTCH, REST_MS],
      [NOTCH, SPIN_MS],
      [-NOTCH, SPIN_MS],
    ]) {
      for (let i = 0; i < 5; i++, steps++) {
        await page.mouse.wheel(0, dy);
        await (STEPPED ? pause() : sleep(wait));
      }
      if (wait === SPIN_MS && !STEPPED) await sleep(REST_MS);
    }
    return steps;
  });
}

/** Whether the people's canvas is scrolled to its bottom. */
function atBottom(page) {
  return page.evaluate(() => {
    const canvas = document.querySelector("[data-timeline-viewport] .overflow-y-auto");
    return canvas.scrollTop >= canvas.scrollHeight - canvas.clientHeight - 1;
  });
}

/** How far the people's canvas was scrolled, for a gesture's note. */
async function scrolledNote(page) {
  const scrolled = await page.evaluate(() => {
    const canvas = document.querySelector("[data-timeline-viewport] .overflow-y-auto");
    return { top: canvas.scrollTop, max: canvas.scrollHeight - canvas.clientHeight };
  });
  return `reached ${Math.round(scrolled.top)} of ${Math.round(scrolled.max)} px`;
}

/** A scroll through every person by wheel notches spun fast, where the page scrolls (over the people column). */
async function scrollByNotches(page, g, mid) {
  await page.evaluate(() => (document.querySelector("[data-timeline-viewport] .overflow-y-auto").scrollTop = 0));
  await sleep(REST_MS);
  await page.mouse.move(g.trackLeft / 2, mid.y);
  const scroll = await measure(page, "scroll by wheel notches", async () => {
    const start = Date.now();
    let steps = 0;
    while (Date.now() - start < (STEPPED ? 60_000 : 15_000)) {
      await page.mouse.wheel(0, NOTCH);
      steps++;
      await (STEPPED ? pause() : sleep(SPIN_MS));
      if (steps % 5 === 0 && (await atBottom(page))) break;
    }
    return steps;
  });
  scroll.note = await scrolledNote(page);
  return scroll;
}

/** A vertical scroll through every person, from the top to the bottom. */
async function scrollThrough(page, g, mid) {
  await page.mouse.move((g.trackLeft) / 2, mid.y);
  const scroll = await measure(page, "vertical scroll", async () => {
    const start = Date.now();
    let steps = 0;
    while (Date.now() - start < (STEPPED ? 60_000 : 8000)) {
      await page.mouse.wheel(0, 80);
      steps++;
      await pause();
      if ((STEPPED || Date.now() - start > 1000) && (await atBottom(page))) break;
    }
    return steps;
  });
  scroll.note = await scrolledNote(page);
  return scroll;
}

/** Waits (up to two seconds) until the count of mounted bars holds still for a few frames. */
async function barsSettled(page) {
  await page.evaluate(
    () =>
      new Promise((resolve) => {
        const count = () => document.querySelectorAll("[data-slot-bar]").length;
        const until = performance.now() + 2000;
        let last = count();
        let still = 0;
        const look = () => {
          const now = count();
          still = now === last ? still + 1 : 0;
          last = now;
          if (still >= 6 || performance.now() > until) resolve();
          else requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
      }),
  );
}

/** A two-second drag of a bar in a row zoomed out until about 140 of its bars are in sight. */
async function dragInBusyRow(page, g, mid) {

  // Back to the top, on the generated people's rows below the seeded three.
  await page.evaluate(() => {
    const canvas = document.querySelector("[data-timeline-viewport] .overflow-y-auto");
    canvas.scrollTop = 4 * 80;
  });
  await sleep(300);
  // Zoomed out until one row shows about 140 bars.
  await page.mouse.move(mid.x, mid.y);
  let row = await busyRow(page, g);
  for (let step = 0; step < 60 && (!row || row.bars < 140); step++) {
    await page.mouse.wheel(0, 40);
    // Until the rows have mounted their bars at the new scale, so that the count in sight is the whole.
    await sleep(120);
    await barsSettled(page);
    row = await busyRow(page, g);
  }
  // Away from the bars, so that no bar still shows the resize handles that a
  // resting pointer reveals; then the bar is picked and pressed.
  await page.mouse.move(g.trackLeft / 2, mid.y);
  await sleep(300);
  await barsSettled(page);
  row = await busyRow(page, g);
  if (!row) throw new Error("no bar to drag in a row in full view");
  const bar = await barToDrag(page, row.candidates);
  // Away again, then onto the bar, and a moment's rest, as a hand does
  // before it presses: the hover's look (a split task lit, the others
  // dimmed) settles first.
  await page.mouse.move(g.trackLeft / 2, mid.y);
  await sleep(300);
  await page.mouse.move(bar.x, bar.y);
  await sleep(300);
  await page.mouse.down();
  const drag = await measure(page, "drag in a busy row", () =>
    during(2000, (i) => page.mouse.move(bar.x + 6 + (i % 120) * 3, bar.y + (i % 2))),
  );
  // The bar must really follow the pointer, or the figures measure nothing.
  const followed = await page.evaluate(
    (id) => [...document.querySelectorAll(`[data-slot-bar][data-slot-id="${CSS.escape(id)}"]`)].some((el) => el.style.transform !== ""),
    bar.slot,
  );
  if (!followed) throw new Error(`the dragged bar ${bar.slot} did not follow the pointer`);
  drag.note = `${row.bars} bars in sight in the row of ${row.person}, ${bar.piece ? "a piece of a split task" : "a task of one piece"} dragged; ${domText(await domSize(page))}`;
  await page.keyboard.press("Escape");
  await page.mouse.up();
  return drag;
}

async function heapMB(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.enable");
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("Performance.enable");
  const { metrics } = await cdp.send("Performance.getMetrics");
  const used = metrics.find((m) => m.name === "JSHeapUsedSize")?.value ?? NaN;
  const total = metrics.find((m) => m.name === "JSHeapTotalSize")?.value ?? NaN;
  await cdp.detach();
  return { used: used / 1e6, total: total / 1e6 };
}

// The screen at a few zooms, for comparing two builds by eye.
async function screenshots(browser) {
  await mkdir(SHOTS, { recursive: true });
  const { page } = await openSignedIn(browser, "screenshots sign-in");
  const g = await geometry(page);
  await page.mouse.move((g.trackLeft + g.trackRight) / 2, (g.top + g.bottom) / 2);
  await sleep(1500);
  const zooms = [0, 6, 14, 24, 34];
  let done = 0;
  for (const z of zooms) {
    for (; done < z; done++) await page.mouse.wheel(0, 100);
    await sleep(800);
    await page.mouse.move(5, 5);
    await page.screenshot({ path: path.join(SHOTS, fileName(`zoom-${String(z).padStart(2, "0")}`, "png")) });
    await page.mouse.move((g.trackLeft + g.trackRight) / 2, (g.top + g.bottom) / 2);
  }
  await page.close();
}

const fmt = (n) => (Number.isFinite(n) ? n.toFixed(1) : "-");

// A window on a desk is in the foreground: the headless one must not be
// treated as hidden (its timers slowed, its memory purged in the middle of
// a gesture).
const FOREGROUND_ARGS = ["--disable-renderer-backgrounding", "--disable-background-timer-throttling", "--disable-backgrounding-occluded-windows"];

/** The sign-in in a browser no driver inspects (see plainSignIn.mjs). */
const plainSignInOnce = (label) =>
  plainSignIn({
    profileTo: PROFILES ? path.join(PROFILES, fileName(label, "cpuprofile")) : "",
    url: process.env.TIDEMARROW_URL,
    login: "Ana",
    password: process.env.TIDEMARROW_PASSWORD,
    chromium: process.env.CHROMIUM_BIN,
    args: [...CHROMIUM_ARGS, ...FOREGROUND_ARGS, "--window-size=1440,900"],
    tmp: process.env.BENCH_TMP,
  });

async function main() {
  // The first visitor of the service just started, as a team's first sign-in of the day.
  if (PROFILES) await mkdir(PROFILES, { recursive: true });
  const plainFirst = await plainSignInOnce("plain sign-in");
  const browser = await openBrowser({ extraArgs: FOREGROUND_ARGS });
  try {
    const { page, firstBars } = await openSignedIn(browser);
    const people = await page.locator("[data-timeline-viewport]").evaluate(() => document.querySelectorAll("[data-assignee-row]").length);
    await sleep(1000);
    const startDom = await domSize(page);
    const layers = process.env.BENCH_LAYERS === "1" ? await layerSummary(page) : null;
    const loadTasks = await page.evaluate(() => window.__bench.longTasks.map((t) => t.duration));
    const results = await gestures(page);
    const heap = await heapMB(page);
    await page.close();
    // Once more on the same service: a service that has been running keeps
    // the rows it has laid out, as a team's does between its people's visits.
    const again = await openSignedIn(browser, "sign-in again");
    await again.page.close();
    const plainAgain = await plainSignInOnce("plain sign-in again");
    if (SHOTS) await screenshots(browser);

    console.log(`\npage benchmark (${people} rows mounted at the start; ${domText(startDom)})`);
    if (layers) console.log(`compositor at the start: ${layers}`);
    const spans = (f) => `get_timeline ${fmt(f.service)} ms; from its reply to the first bars (the page's own) ${fmt(f.sinceReply)} ms`;
    console.log(`sign-in to first bars, the service just started: ${fmt(plainFirst.total)} ms (goal <= ${GOALS.firstBars}); ${spans(plainFirst)}`);
    console.log(`signed in again, after the gestures: ${fmt(plainAgain.total)} ms; ${spans(plainAgain)}`);
    console.log("under the driver, whose network inspection decodes a copy of each reply on the page's thread:");
    console.log(`  sign-in to first bars: ${fmt(firstBars.total)} ms; long tasks while loading: ${loadTasks.length}, longest ${fmt(Math.max(0, ...loadTasks))} ms`);
    console.log(`  ${spans(firstBars)}` + (firstBars.pageCpu != null ? ` (${fmt(firstBars.pageCpu)} ms of it CPU)` : ""));
    const w = again.firstBars;
    console.log(`  signed in again: ${fmt(w.total)} ms; ${spans(w)}` + (w.pageCpu != null ? ` (${fmt(w.pageCpu)} ms of it CPU)` : ""));
    console.log("gesture                 frames   p50    p95    max   late  long tasks  longest");
    for (const r of results) {
      console.log(
        `${r.gesture.padEnd(22)} ${String(r.frames).padStart(6)} ${fmt(r.p50).padStart(6)} ${fmt(r.p95).padStart(6)} ${fmt(r.max).padStart(6)} ${String(r.late).padStart(5)} ${String(r.longTasks).padStart(8)}  ${fmt(r.longestTask).padStart(7)}${r.note ? `   (${r.note})` : ""}`,
      );
      console.log(`${"".padEnd(22)} main thread: ${r.split}`);
      if (r.byEvent) console.log(`${"".padEnd(22)} by event (ms CPU): ${r.byEvent}`);
      if (r.cpu) {
        const c = r.cpu;
        console.log(
          `${"".padEnd(22)} main-thread CPU a frame: p50 ${fmt(c.p50)}, p95 ${fmt(c.p95)}, max ${fmt(c.max)} ms; in all ${fmt(c.total)} ms; longest task ${fmt(c.longestTask)} ms CPU`,
        );
        if (STEPPED && r.steps > 0) console.log(`${"".padEnd(22)} stepped: ${r.steps} steps, ${fmt(c.total / r.steps)} ms CPU a step`);
      }
    }
    for (const d of drops) {
      console.log(
        `a drop's answer (${d.command}, ${fmt(d.bytes / 1024)} KiB sent, ${fmt(d.decodedBytes / 1024)} KiB decoded): adopted ${fmt(d.adopted)} ms after it arrived (goal <= ${GOALS.dropAdopted}), drawn ${fmt(d.drawn)} ms after`,
      );
    }
    console.log(`goals: p95 <= ${GOALS.frameP95} ms, no long task over ${GOALS.longTask} ms`);
    console.log(`JS heap after the gestures (collected): ${fmt(heap.used)} MB used, ${fmt(heap.total)} MB allocated (goal <= ${GOALS.heapMB} MB)`);
    const met =
      plainFirst.total <= GOALS.firstBars &&
      plainAgain.total <= GOALS.firstBars &&
      heap.used <= GOALS.heapMB &&
      drops.every((d) => d.adopted <= GOALS.dropAdopted) &&
      results.every((r) => r.p95 <= GOALS.frameP95 && r.longestTask <= GOALS.longTask);
    console.log(met ? "all goals met" : "some goals not met");
  } finally {
    await browser.close();
  }
}

await main();
