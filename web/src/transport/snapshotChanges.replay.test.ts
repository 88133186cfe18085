// Two pages on one real `tidemarrow serve` replay random command sequences
// in the page's own call shapes; after every step the snapshot the page's
// transport rebuilt from what changed is compared with the whole snapshot
// the service gives a client that names no version. The comparison is of
// JSON.stringify of both: the rebuilt object is made in a whole snapshot's
// key order and its items are parsed from the service's own text, so equal
// snapshots give equal strings, byte for byte.
//
// The service binary: TIDEMARROW_BIN, else the build folders beside the page
// (build-test/, build/). Without one the replay is skipped, and says so.

import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createCommandApi } from "./commandApi";
import { createInvoke, SNAPSHOT_SINCE_HEADER, type Invoke } from "./invoke";
import type { Slot, TimelineSnapshot } from "./records";
import { SnapshotHolder, type HeldSnapshot } from "./snapshotChanges";

const PASSWORD = "replay-password";

function serviceBinary(): string | null {
  const candidates = [process.env.TIDEMARROW_BIN, resolve(__dirname, "../../../build-test/tidemarrow"), resolve(__dirname, "../../../build/tidemarrow")];
  for (const c of candidates) if (c && existsSync(c)) return c;
  return null;
}

const bin = serviceBinary();
if (!bin) console.warn("snapshot replay skipped: no tidemarrow binary (set TIDEMARROW_BIN)");

/** A small seeded random source, so a failing sequence can be replayed. */
function random(seed: number) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return { next, int: (n: number) => Math.floor(next() * n), pick: <T>(items: T[]): T | undefined => items[Math.floor(next() * items.length)] };
}

interface Page {
  name: string;
  personId: string;
  token: string | null;
  holder: SnapshotHolder;
  invoke: Invoke;
  api: ReturnType<typeof createCommandApi>;
  /** Whether each reply came as changes. */
  changes: number;
  whole: number;
}

let service: ChildProcess | null = null;
let url = "";
let dataDir = "";

async function startService(): Promise<void> {
  dataDir = mkdtempSync(join(tmpdir(), "tidemarrow-replay-"));
  service = spawn(bin!, ["serve", "--port", "0", "--data-dir", join(dataDir, "data")], {
    env: { ...process.env, TIDEMARROW_INITIAL_PASSWORD: PASSWORD },
    stdio: ["ignore", "pipe", "pipe"],
  });
  url = await new Promise<string>((done, fail) => {
    let out = "";
    service!.stdout!.on("data", (chunk: Buffer) => {
      out += chunk.toString();
      const found = /Serving on (http:\/\/\S+)/.exec(out);
      if (found) done(found[1]!);
    });
    service!.stderr!.on("data", () => {});
    service!.on("exit", (code) => fail(new Error(`serve ended (${code}): ${out}`)));
  });
}

function openPage(name: string, personId: string): Page {
  const holder = new SnapshotHolder();
  const page: Page = { name, personId, token: null, holder, invoke: null as unknown as Invoke, api: null as never, changes: 0, whole: 0 };
  page.invoke = createInvoke({
    fetch: async (target, init) => {
      const response = await fetch(target, init);
      const text = await response.clone().text();
      if (/,"since":"[^"]*"}$/.test(text)) page.changes += 1;
      else if (/,"version":"[^"]*"}$/.test(text)) page.whole += 1;
      return response;
    },
    tokens: { read: () => page.token, write: (t) => (page.token = t) },
    reload: () => {},
    serviceOrigin: url,
    shell: null,
    snapshots: holder,
  });
  page.api = createCommandApi(page.invoke);
  return page;
}

/** The whole snapshot for the page's viewer, as any other client reads it. */
async function wholeSnapshot(page: Page): Promise<TimelineSnapshot> {
  const response = await fetch(`${url}/api/invoke/get_timeline`, {
    method: "POST",
    headers: { "Content-Type": "application/json", Authorization: `Bearer ${page.token}` },
    body: "{}",
  });
  const reply = JSON.parse(await response.text()) as { ok: TimelineSnapshot };
  expect(Object.keys(reply)).toEqual(["ok"]);
  return reply.ok;
}

const isTask = (s: Slot) => s.delta === "" && s.title !== "Offline" && (s.status === "pending" || s.status === "started");

describe.skipIf(!bin)("a timeline answer as what changed, against a real service", () => {
  beforeAll(startService, 60_000);
  afterAll(() => {
    service?.kill();
    if (dataDir) rmSync(dataDir, { recursive: true, force: true });
  });

  it("rebuilds exactly the whole snapshot after every step of two pages' random commands", async () => {
    const ana = openPage("Ana", "assignee-1");
    const bruno = openPage("Bruno", "assignee-3");
    for (const page of [ana, bruno]) await page.api.authLogin(page.name, PASSWORD);
    const team = await ana.api.createTeam("Replay");
    const teamId = team.teams.find((t) => t.name === "Replay")!.id;

    const rand = random(Number(process.env.REPLAY_SEED ?? 20260311));
    // Every held state a page was given, to hand back a stale one later.
    const seen = new Map<Page, HeldSnapshot[]>([
      [ana, []],
      [bruno, []],
    ]);
    const day = 86_400_000;
    const now = Date.now();
    let stale = 0;
    let unknown = 0;
    let older = 0;

    for (let step = 0; step < 160; step++) {
      const page = rand.next() < 0.6 ? ana : bruno;
      const other = page === ana ? bruno : ana;
      const held = page.holder.held;
      const history = seen.get(page)!;
      // What the page says it holds: its own, sometimes an older one still
      // kept, one long gone, or one the service never gave.
      const roll = rand.next();
      if (roll < 0.06 && history.length > 40) {
        page.holder.held = history[history.length - 40]!;
        stale += 1;
      } else if (roll < 0.1 && held) {
        page.holder.held = { version: `${held.version}0`, snapshot: held.snapshot };
        unknown += 1;
      } else if (roll < 0.18 && history.length > 3) {
        page.holder.held = history[history.length - 3]!;
        older += 1;
      }
      const snapshot = held?.snapshot ?? (await page.api.getTimeline());
      const mine = snapshot.slots.filter(isTask);
      const slot = rand.pick(mine);
      const people = snapshot.assignees.map((a) => a.id);
      const start = new Date(now + (1 + rand.int(20)) * day + rand.int(8) * 3_600_000).toISOString();
      const commands: (() => Promise<TimelineSnapshot>)[] = [
        () => page.api.getTimeline(),
        () => page.api.createSlot(rand.pick(people) ?? page.personId, { durationMs: (1 + rand.int(6)) * 1_800_000, nowMs: now }),
        () => page.api.createSlot(page.personId, { durationMs: 3_600_000, startMs: Date.parse(start), nowMs: now }),
      ];
      if (slot) {
        commands.push(
          () => page.api.updateSlot(slot.id, { title: `step ${step}` }),
          () => page.api.updateSlot(slot.id, { durationMs: (1 + rand.int(8)) * 900_000, nowMs: now }),
          () => page.api.moveSlot({ slotId: slot.id, toAssigneeId: rand.pick(people) ?? slot.assigneeId, startAtIso: start }),
          () => page.api.deleteSlot(slot.id),
          () => page.api.addComment(slot.id, `note ${step}`, page.personId),
        );
      }
      const comment = rand.pick(snapshot.comments.filter((c) => c.authorId === page.personId));
      if (comment) {
        commands.push(
          () => page.api.updateComment(comment.slotId, comment.id, `edited ${step}`),
          () => page.api.deleteComment(comment.slotId, comment.id),
        );
      }
      if (page === ana) {
        commands.push(
          () => page.api.setAssigneeTeam(rand.pick(["assignee-3", "assignee-2"])!, rand.next() < 0.5 ? teamId : null),
          () => page.api.renameTeam(teamId, `Replay ${step}`),
          () => page.api.setTeamHolidays({ mode: rand.next() < 0.5 ? "none" : "everyone", ranges: [[12, 24, 12, 26]], workers: [] }, now),
        );
      }
      let answer: TimelineSnapshot;
      try {
        answer = await rand.pick(commands)!();
      } catch {
        // A refusal (rights, a stale page): the page reads the timeline again.
        answer = await page.api.getTimeline();
      }
      history.push(page.holder.held!);
      expect(JSON.stringify(answer), `${page.name}, step ${step}`).toBe(JSON.stringify(await wholeSnapshot(page)));
      // The other page's next read counts from what it held before.
      if (rand.next() < 0.2) {
        const read = await other.api.getTimeline();
        seen.get(other)!.push(other.holder.held!);
        expect(JSON.stringify(read), `${other.name} after step ${step}`).toBe(JSON.stringify(await wholeSnapshot(other)));
      }
    }
    if (process.env.REPLAY_SEED) console.log({ changes: ana.changes + bruno.changes, whole: ana.whole + bruno.whole, stale, unknown, older });
    // Every case came up: changes, whole answers, and held versions the
    // service no longer keeps or never gave.
    expect(ana.changes + bruno.changes).toBeGreaterThan(50);
    expect(ana.whole + bruno.whole).toBeGreaterThan(5);
    expect(stale).toBeGreaterThan(0);
    expect(unknown).toBeGreaterThan(0);
    expect(older).toBeGreaterThan(0);
  }, 240_000);

  it("answers whole to a client that names no version, and names none", async () => {
    const page = openPage("Carla", "assignee-2");
    await page.api.authLogin(page.name, PASSWORD);
    const response = await fetch(`${url}/api/invoke/get_timeline`, {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${page.token}` },
      body: "{}",
    });
    const text = await response.text();
    expect(Object.keys(JSON.parse(text))).toEqual(["ok"]);
    const named = await fetch(`${url}/api/invoke/get_timeline`, {
      method: "POST",
      headers: { "Content-Type": "application/json", Authorization: `Bearer ${page.token}`, [SNAPSHOT_SINCE_HEADER]: "-" },
      body: "{}",
    });
    const reply = JSON.parse(await named.text()) as { ok: unknown; version: string };
    expect(Object.keys(reply)).toEqual(["ok", "version"]);
    expect(JSON.stringify(reply.ok)).toBe(JSON.stringify(JSON.parse(text).ok));
  });
});
