// Talking to the command service from the test itself, with a session of its
// own: to read what is stored, and to prepare a state the page then shows.

import { PASSWORD, SERVICE_URL, testNow } from "./browser.mjs";

export const DAY_MS = 86_400_000;
export const HOUR_MS = 3_600_000;

/** The seeded people's ids by name (the seeds fix them). */
export const PERSON_IDS = { Ana: "assignee-1", Bruno: "assignee-3", Carla: "assignee-2" };

async function post(name, args, token) {
  const headers = { "Content-Type": "application/json" };
  if (token) headers.Authorization = `Bearer ${token}`;
  const response = await fetch(new URL(`/api/invoke/${name}`, SERVICE_URL), {
    method: "POST",
    headers,
    body: JSON.stringify(args ?? {}),
  });
  const reply = await response.json().catch(() => ({}));
  if (!response.ok || "error" in reply) {
    throw new Error(`${name} failed (${response.status}): ${JSON.stringify(reply.error ?? reply)}`);
  }
  return { value: reply.ok, response };
}

/** Signs in as `name` and answers a small client over that session. */
export async function serviceSession(name, password = PASSWORD) {
  const { response } = await post("auth_login", { login: name, password });
  const token = response.headers.get("x-session-token");
  if (!token) throw new Error("auth_login answered without a session token");
  const invoke = async (command, args) => (await post(command, args, token)).value;
  return {
    token,
    invoke,
    timeline: () => invoke("get_timeline", {}),
    setShowHours: (value) => invoke("auth_set_show_hours", { value }),
    /** Puts whole rows as given, based on the rows as stored now (the service wants their versions). */
    async restoreRows({ rowIds, slots }) {
      const stored = await invoke("get_timeline", {});
      const sent = new Set(slots.map((s) => s.id));
      const touched = new Set([...rowIds, ...slots.map((s) => s.rowId)]);
      for (const s of stored.slots) if (sent.has(s.id)) touched.add(s.rowId);
      const rowVersions = stored.rows.filter((r) => touched.has(r.id)).map((r) => [r.id, r.version]);
      return invoke("restore_rows", { rowIds, slots, rowVersions });
    },
    async slot(id) {
      return (await invoke("get_timeline", {})).slots.find((s) => s.id === id);
    },
    async zone() {
      return (await invoke("get_time_zone", {}).catch(() => "")) || "Europe/Madrid";
    },
  };
}

/** The wall clock of `zone` now (the file's fixed instant), written as if it were UTC (how slots count time). */
export function zonedNow(zone, instant = testNow()) {
  const parts = new Intl.DateTimeFormat("en-US", {
    timeZone: zone,
    hourCycle: "h23",
    year: "numeric",
    month: "numeric",
    day: "numeric",
    hour: "numeric",
    minute: "numeric",
    second: "numeric",
  }).formatToParts(new Date(instant));
  const field = (type) => Number(parts.find((p) => p.type === type)?.value ?? 0);
  return Date.UTC(field("year"), field("month") - 1, field("day"), field("hour") % 24, field("minute"), field("second"));
}

/**
 * Reads `read()` until `check` holds of what it answers, and answers that:
 * the page shows a change before the service has stored it. Fails after
 * `timeout` ms with the last value read.
 */
export async function waitForValue(read, check, { timeout = 10_000, what = "the stored state" } = {}) {
  const until = Date.now() + timeout;
  for (;;) {
    const value = await read();
    if (check(value)) return value;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}; last read: ${JSON.stringify(value)?.slice(0, 400)}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

export const startOf = (slot) => Date.parse(slot.startAt);
export const endOf = (slot) => Date.parse(slot.endAt);
export const isOffline = (slot) => slot.delta !== "";

/** A person's slots, by start. */
export function slotsOf(snapshot, personId) {
  return snapshot.slots.filter((s) => s.assigneeId === personId).sort((a, b) => startOf(a) - startOf(b));
}

/**
 * The first free stretch of at least `least` ms in the person's row that
 * starts on a later day than `now` and lies inside a working day (between
 * two slots, no longer than half a day): [start, end).
 */
export function firstFreeGapAfter(snapshot, personId, now, least = 2 * HOUR_MS) {
  const from = Math.floor(now / DAY_MS) * DAY_MS + DAY_MS;
  const slots = slotsOf(snapshot, personId);
  let prevEnd = from;
  for (const s of slots) {
    if (endOf(s) <= prevEnd) continue;
    const free = startOf(s) - prevEnd;
    if (free >= least && free <= DAY_MS / 2) return [prevEnd, startOf(s)];
    prevEnd = Math.max(prevEnd, endOf(s));
  }
  throw new Error(`no free stretch of ${least} ms after ${new Date(from).toISOString()} for ${personId}`);
}

/**
 * A new pending slot of `personId` in the person's next free gap after
 * today (of `gap` at least: a shorter gap than the slot's length cuts it
 * into pieces), made through the service: answers the stored slot, its
 * first piece when cut.
 */
export async function createSlotFor(session, zone, personId, title, durationMs = 2 * HOUR_MS, { gap = durationMs } = {}) {
  const snapshot = await session.timeline();
  const now = zonedNow(zone);
  const [start] = firstFreeGapAfter(snapshot, personId, now, gap);
  const known = new Set(snapshot.slots.map((s) => s.id));
  const answer = await session.invoke("create_slot", {
    assigneeId: personId,
    partial: { status: "pending", title, durationMs },
    rowId: `row-${personId}`,
    nowMs: now,
    skipHolidays: false,
    startMs: start,
  });
  const slot = answer.slots.find((s) => !known.has(s.id) && s.partOf === "");
  if (!slot) throw new Error(`create_slot made no new slot for ${personId}`);
  return slot;
}
