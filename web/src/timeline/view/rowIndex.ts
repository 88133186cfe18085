// Slots grouped into each person's rows and sorted by start, so that the
// screen can find the slots of a time window without scanning them all.

import type { Assignee, Slot, TimelineSnapshot } from "../../transport/records";
import { lacksLead, type ColumnLine, type DepartmentLine } from "../../people/hierarchy";
import { effectiveLength, spanOf } from "../layout/slotPredicates";

export const ROW_HEIGHT = 80;
export const DEPARTMENT_HEADER_HEIGHT = 64;

export interface TrainIndex {
  id: string;
  slots: Slot[];
  starts: Float64Array;
  /** The longest span in the row: how far back a slot can start and still reach a window. */
  maxLength: number;
  /** The row's slots as the snapshot lists them (the index compares them to reuse the train). */
  source: readonly Slot[];
  /**
   * A drag's view of a row whose fixed slots (Offline time, missed work) are
   * those of this train: the bars' marks, which read only those, are the same.
   */
  marksFrom?: TrainIndex;
}

/** Where a person stands in the people tree. */
export interface TreePlace {
  depth: number;
  /** Has reports: the row shows a branch toggle, open unless collapsed. */
  hasReports: boolean;
  collapsed: boolean;
  /** At the top of a department without being a lead: the "No team lead" mark. */
  noLead: boolean;
}

const FLAT: TreePlace = { depth: 0, hasReports: false, collapsed: false, noLead: false };

export interface PersonBlock {
  assignee: Assignee;
  trains: TrainIndex[];
  top: number;
  height: number;
  tree: TreePlace;
}

export interface DepartmentBlock {
  line: DepartmentLine;
  top: number;
  height: number;
}

export interface TimelineIndex {
  /** The people drawn, top to bottom (a collapsed branch's people are not among them). */
  people: PersonBlock[];
  /** The department header lines, top to bottom. */
  departments: DepartmentBlock[];
  totalHeight: number;
  /** Every slot, row and person by id, as the snapshot holds them (a preview's rows are not among them). */
  slotById: ReadonlyMap<string, Slot>;
  trainById: ReadonlyMap<string, TrainIndex>;
  personById: ReadonlyMap<string, PersonBlock>;
}

function sameSlots(a: readonly Slot[], b: readonly Slot[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/** A row's slots in order of start, their starts, and its longest span. */
function laidOut(slots: readonly Slot[]): Pick<TrainIndex, "slots" | "starts" | "maxLength"> {
  const withStart = slots.map((s) => ({ s, t: Date.parse(s.startAt) }));
  withStart.sort((a, b) => a.t - b.t || a.s.sortOrder - b.s.sortOrder);
  let maxLength = 0;
  for (const { s } of withStart) maxLength = Math.max(maxLength, effectiveLength(s), s.durationMs || 0);
  return { slots: withStart.map((x) => x.s), starts: Float64Array.from(withStart.map((x) => x.t)), maxLength };
}

/**
 * A row's train, put in order when first read: a team's snapshot holds tens
 * of thousands of slots, and the first bars wait for the rows in view only,
 * not for every row of the team to be sorted.
 */
class Train implements TrainIndex {
  private laid: Pick<TrainIndex, "slots" | "starts" | "maxLength"> | null = null;

  constructor(
    readonly id: string,
    readonly source: Slot[],
  ) {}

  private get order() {
    return (this.laid ??= laidOut(this.source));
  }

  get slots(): Slot[] {
    return this.order.slots;
  }

  get starts(): Float64Array {
    return this.order.starts;
  }

  get maxLength(): number {
    return this.order.maxLength;
  }
}

export function trainOf(id: string, slots: Slot[]): TrainIndex {
  return new Train(id, slots);
}

/** A snapshot's rows by person (lowest sortOrder first), its slots by row and by id. */
interface SlotGroups {
  rowsByPerson: ReadonlyMap<string, string[]>;
  slotsByRow: ReadonlyMap<string, Slot[]>;
  slotById: ReadonlyMap<string, Slot>;
}

const groupsBySnapshot = new WeakMap<TimelineSnapshot, SlotGroups>();

/**
 * The snapshot's slots grouped into rows, once per snapshot: the load groups
 * them in a task of its own before the screen draws the snapshot, and an index
 * built again for the same snapshot (a branch opened) groups nothing. The
 * lists are never changed once made.
 */
export function groupSlots(snapshot: TimelineSnapshot): SlotGroups {
  const made = groupsBySnapshot.get(snapshot);
  if (made) return made;
  const rowsByPerson = new Map<string, string[]>();
  for (const r of [...snapshot.rows].sort((a, b) => a.sortOrder - b.sortOrder)) {
    const list = rowsByPerson.get(r.assigneeId);
    if (list) list.push(r.id);
    else rowsByPerson.set(r.assigneeId, [r.id]);
  }
  const slotsByRow = new Map<string, Slot[]>();
  const rowOwner = new Map<string, string>();
  const slotById = new Map<string, Slot>();
  for (const [person, ids] of rowsByPerson) for (const id of ids) rowOwner.set(id, person);
  for (const s of snapshot.slots) {
    slotById.set(s.id, s);
    const rows = rowsByPerson.get(s.assigneeId);
    const rowId = rowOwner.get(s.rowId) === s.assigneeId ? s.rowId : rows?.[0] ?? `missing-${s.assigneeId}`;
    const list = slotsByRow.get(rowId);
    if (list) list.push(s);
    else slotsByRow.set(rowId, [s]);
  }
  const groups = { rowsByPerson, slotsByRow, slotById };
  groupsBySnapshot.set(snapshot, groups);
  return groups;
}

/**
 * Every row of every person, lowest sortOrder first. A person without rows
 * gets an empty row "missing-<id>"; a slot whose row is not among its
 * person's rows is drawn on the person's first row, so that none is lost.
 *
 * With `lines` (the people column's tree), the people and department headers
 * come in that order and only those are drawn; without, every person of the
 * snapshot in its order.
 *
 * Given the index of the snapshot before, a row whose slots are the same
 * records in the same order keeps its train, and a person whose trains and
 * place are unchanged keeps their block: an edit of one row rebuilds one row,
 * and the rows drawn for the others see the same objects.
 */
export function buildTimelineIndex(
  snapshot: TimelineSnapshot,
  previous: TimelineIndex | null = null,
  lines: readonly ColumnLine[] | null = null,
): TimelineIndex {
  const { rowsByPerson, slotsByRow, slotById } = groupSlots(snapshot);
  const oldTrains = new Map<string, TrainIndex>();
  const oldBlocks = new Map<string, PersonBlock>();
  for (const p of previous?.people ?? []) {
    oldBlocks.set(p.assignee.id, p);
    for (const t of p.trains) oldTrains.set(t.id, t);
  }
  const train = (id: string): TrainIndex => {
    const slots = slotsByRow.get(id) ?? [];
    const old = oldTrains.get(id);
    return old && sameSlots(old.source, slots) ? old : trainOf(id, slots);
  };
  const oldDepartments = new Map((previous?.departments ?? []).map((d) => [d.line.teamId, d]));
  let top = 0;
  const people: PersonBlock[] = [];
  const departments: DepartmentBlock[] = [];
  const addPerson = (assignee: Assignee, tree: TreePlace) => {
    const ids = rowsByPerson.get(assignee.id) ?? [`missing-${assignee.id}`];
    const trains = ids.map(train);
    const old = oldBlocks.get(assignee.id);
    const block =
      old && old.assignee === assignee && old.top === top && sameTrains(old.trains, trains) && sameTree(old.tree, tree)
        ? old
        : { assignee, trains, top, height: trains.length * ROW_HEIGHT, tree };
    top += block.height;
    people.push(block);
  };
  if (lines == null) {
    for (const assignee of snapshot.assignees) addPerson(assignee, FLAT);
  } else {
    const adminOf = new Map(snapshot.teams.map((t) => [t.id, t.adminId]));
    for (const line of lines) {
      if (line.kind === "person") {
        const noLead = lacksLead(line, adminOf.get(line.teamId));
        addPerson(line.assignee, { depth: line.depth, hasReports: line.hasReports, collapsed: line.collapsed, noLead });
        continue;
      }
      const old = oldDepartments.get(line.teamId);
      const same = old && old.top === top && old.line.name === line.name && old.line.collapsed === line.collapsed;
      departments.push(same ? old : { line, top, height: DEPARTMENT_HEADER_HEIGHT });
      top += DEPARTMENT_HEADER_HEIGHT;
    }
  }
  const trainById = new Map<string, TrainIndex>();
  const personById = new Map<string, PersonBlock>();
  for (const p of people) {
    personById.set(p.assignee.id, p);
    for (const t of p.trains) trainById.set(t.id, t);
  }
  return { people, departments, totalHeight: top, slotById, trainById, personById };
}

const sameTree = (a: TreePlace, b: TreePlace) =>
  a.depth === b.depth && a.hasReports === b.hasReports && a.collapsed === b.collapsed && a.noLead === b.noLead;

function sameTrains(a: readonly TrainIndex[], b: readonly TrainIndex[]): boolean {
  return a.length === b.length && a.every((t, i) => t === b[i]);
}

/**
 * The index as a gesture preview shows it: the named rows hold the preview's
 * slots, every other row and person stays the same object.
 */
export function withTrainOverrides(index: TimelineIndex, rows: ReadonlyMap<string, Slot[]> | null): TimelineIndex {
  if (!rows || rows.size === 0) return index;
  const trains = new Map([...rows].map(([id, slots]) => [id, trainOf(id, slots)]));
  return { ...index, people: index.people.map((block) => blockWithTrains(block, trains)) };
}

/** A person's block with the named rows replaced; the same block when none of them is the person's. */
export function blockWithTrains(block: PersonBlock, trains: ReadonlyMap<string, TrainIndex> | null): PersonBlock {
  if (!trains || trains.size === 0 || !block.trains.some((t) => trains.has(t.id))) return block;
  return { ...block, trains: block.trains.map((t) => trains.get(t.id) ?? t) };
}

/**
 * What a gesture's preview shows instead of the snapshot: the rows it
 * replaces, and the slots that left and joined them (so the task marks are
 * counted again for those alone).
 */
export interface RowOverrides {
  trains: ReadonlyMap<string, TrainIndex>;
  removed: readonly Slot[];
  added: readonly Slot[];
}

/** The overrides of whole rows given as slot lists. */
export function rowOverrides(index: TimelineIndex | null, rows: ReadonlyMap<string, Slot[]>): RowOverrides {
  const trains = new Map<string, TrainIndex>();
  const removed: Slot[] = [];
  const added: Slot[] = [];
  for (const [id, slots] of rows) {
    trains.set(id, trainOf(id, slots));
    removed.push(...(index?.trainById.get(id)?.source ?? []));
    added.push(...slots);
  }
  return { trains, removed, added };
}

/**
 * The slots of the row that span the instant, each with the half of it the
 * instant lies in ("id:0", "id:1"), joined: what a drop at the instant
 * depends on. Found from the sorted starts, not by scanning the row.
 */
export function slotsUnderKey(train: TrainIndex, t: number): string {
  const out: string[] = [];
  const first = firstAtOrAfter(train.starts, t - train.maxLength);
  for (let i = first; i < train.slots.length && train.starts[i]! <= t; i++) {
    const [a, b] = spanOf(train.slots[i]!);
    if (a <= t && t < b) out.push(`${train.slots[i]!.id}:${t >= a + Math.floor((b - a) / 2) ? 1 : 0}`);
  }
  return out.join(",");
}

function firstAtOrAfter(starts: Float64Array, t: number): number {
  let lo = 0;
  let hi = starts.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (starts[mid]! < t) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** The slots of a row that end at or after `from` and start at or before `to`, plus the always-drawn ones. */
export function slotsInWindow(train: TrainIndex, from: number, to: number, always: ReadonlySet<string> = new Set()): Slot[] {
  const out: Slot[] = [];
  const first = firstAtOrAfter(train.starts, from - train.maxLength);
  for (let i = first; i < train.slots.length && train.starts[i]! <= to; i++) {
    const s = train.slots[i]!;
    const end = train.starts[i]! + Math.max(s.durationMs || 0, 0);
    if (end >= from) out.push(s);
  }
  if (always.size > 0) {
    for (const s of train.slots) if (always.has(s.id) && !out.includes(s)) out.push(s);
  }
  return out;
}

/** The people whose blocks meet the vertical range [top, bottom). */
export function peopleInRange(index: TimelineIndex, top: number, bottom: number): PersonBlock[] {
  return blocksInRange(index.people, top, bottom);
}

/** The department headers that meet the vertical range [top, bottom). */
export function departmentsInRange(index: TimelineIndex, top: number, bottom: number): DepartmentBlock[] {
  return blocksInRange(index.departments, top, bottom);
}

function blocksInRange<B extends { top: number; height: number }>(people: readonly B[], top: number, bottom: number): B[] {
  let lo = 0;
  let hi = people.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    const p = people[mid]!;
    if (p.top + p.height <= top) lo = mid + 1;
    else hi = mid;
  }
  const out: B[] = [];
  for (let i = lo; i < people.length && people[i]!.top < bottom; i++) out.push(people[i]!);
  return out;
}
