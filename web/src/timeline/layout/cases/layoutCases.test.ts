// The layout cases the engine's tests read too (tests/layout_cases_test.cc):
// each case lays one row by the page's mirror and compares what comes out.
// The adapters below turn a case's wire records and action into the mirror's
// arguments; they hold no layout rule of their own.

import { describe, expect, it } from "vitest";
import type { Assignee, Slot, TeamHolidays } from "../../../transport/records";
import { NO_HOLIDAYS } from "../../axis/holidays";
import { dayWindow, isDayOffAt, type Calendar } from "../calendar";
import { makeCalendar } from "../calendarValue";
import { closeHoles } from "../holes";
import { insertSlotAt } from "../insert";
import { normalizeRow } from "../normalizeRow";
import { moveLunchOffline, moveOfflineEdge } from "../offline";
import { placeDuration } from "../placement";
import { resizeSlot } from "../resize";
import type { Span } from "../span";
import drops from "./drops.json";
import holes from "./holes.json";
import offlineEdges from "./offline-edges.json";
import pieces from "./pieces.json";
import days from "./days.json";
import placement from "./placement.json";
import resizes from "./resizes.json";

type Record = Partial<Slot> & { id: string; startAt: string; endAt: string };
type Json = { [key: string]: unknown };

interface CaseCalendar {
  zone?: string;
  workWeekends?: boolean;
  holidays?: TeamHolidays;
  people?: Pick<Assignee, "id" | "timeZone" | "dayAnchors">[];
  openHoles?: string[];
}

interface LayoutCase {
  name: string;
  calendar?: CaseCalendar;
  row?: Record[];
  action: Json & { kind: string };
  expected: Json;
}

interface CaseFile {
  slotDefaults: Partial<Slot>;
  cases: LayoutCase[];
}

const ms = (text: unknown) => Date.parse(text as string);
const text = (t: number) => new Date(t).toISOString();
const spans = (list: unknown): Span[] => ((list ?? []) as [string, string][]).map(([a, b]) => [ms(a), ms(b)]);

function calendarOf(c: CaseCalendar = {}): Calendar {
  return makeCalendar(
    c.people ?? [],
    { workWeekends: c.workWeekends ?? false, holidays: c.holidays ?? NO_HOLIDAYS, zone: c.zone ?? "Europe/Madrid" },
    c.openHoles ?? [],
  );
}

/** A case record completed by the file's defaults; durationMs is the span's length unless given. */
function slotOf(defaults: Partial<Slot>, r: Record): Slot {
  return { title: r.id, durationMs: ms(r.endAt) - ms(r.startAt), ...defaults, ...r } as Slot;
}

const byteOrder = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** The records in (start, id) order, each cut down to the keys the expectation names. */
function shown(row: readonly Slot[], expected: readonly Json[]): Json[] {
  const sorted = [...row].sort((a, b) => ms(a.startAt) - ms(b.startAt) || byteOrder(a.id, b.id));
  return sorted.map((s, i) => {
    const keys = Object.keys(expected[i] ?? { id: 0, startAt: 0, endAt: 0 });
    return Object.fromEntries(keys.map((k) => [k, (s as unknown as Json)[k]]));
  });
}

/** What the page's mirror answers, in the shape of the case's `expected`. */
function answer(file: CaseFile, c: LayoutCase): Json {
  const cal = calendarOf(c.calendar);
  const row = (c.row ?? []).map((r) => slotOf(file.slotDefaults, r));
  const a = c.action;
  const rowOut = (out: readonly Slot[]) => ({ row: shown(out, (c.expected.row ?? []) as Json[]) });
  switch (a.kind) {
    case "fit": {
      const out = placeDuration(cal, ms(a.start), a.length as number, spans(a.cutting), spans(a.skipped), a.daysOff === "ignore", a.person as string);
      return { pieces: out.map(([x, y]) => [text(x), text(y)]) };
    }
    case "dayWindow": {
      const w = dayWindow(cal, a.person as string, ms(a.at));
      return { window: { day: text(w.midnight), start: text(w.start), nextStart: text(w.next) }, dayOff: isDayOffAt(cal, a.person as string, ms(a.at)) };
    }
    case "layRow":
      return rowOut(normalizeRow(cal, row, (a.pinned ?? []) as string[]));
    case "closeHoles": {
      const out = closeHoles(cal, row);
      return { ...rowOut(out.row), closed: out.closed };
    }
    case "resize":
      return rowOut(resizeSlot(cal, row, a.id as string, a.length as number, a.snap as number));
    case "drop": {
      const dropped = slotOf(file.slotDefaults, a.slot as Record);
      return rowOut(insertSlotAt(cal, row, dropped, ms(a.start), ms(a.pointer)));
    }
    case "offlineEdge": {
      const out = moveOfflineEdge(cal, row, a.id as string, a.edge === "right", ms(a.at), ms(a.now), (a.edgeMinutes ?? null) as number | null);
      if (!out.error) return rowOut(out.row);
      // A refusal gives the row back as it was.
      expect(out.row).toEqual(row);
      return { error: out.error };
    }
    case "moveLunch":
      return rowOut(moveLunchOffline(cal, row, a.id as string, ms(a.at), ms(a.now)));
    default:
      throw new Error(`unknown action ${a.kind}`);
  }
}

const files: [string, CaseFile][] = [
  ["days", days as unknown as CaseFile],
  ["placement", placement as unknown as CaseFile],
  ["pieces", pieces as unknown as CaseFile],
  ["holes", holes as unknown as CaseFile],
  ["offline-edges", offlineEdges as unknown as CaseFile],
  ["resizes", resizes as unknown as CaseFile],
  ["drops", drops as unknown as CaseFile],
];

describe.each(files)("layout cases: %s", (_name, file) => {
  it("has cases", () => expect(file.cases.length).toBeGreaterThan(0));
  it.each(file.cases.map((c) => [c.name, c] as const))("%s", (_n, c) => {
    expect(answer(file, c)).toEqual(c.expected);
  });
});
