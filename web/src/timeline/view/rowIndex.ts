// The screen's index of a snapshot: each person's block of rows (their
// trains, see rowTrain.ts) and the department headers, top to bottom, so
// that the screen finds what a window shows without scanning every slot.

import type { Assignee, Slot, TimelineSnapshot } from "../../transport/records";
import { lacksLead, type ColumnLine, type DepartmentLine } from "../../people/hierarchy";
import { trainOf, type TrainIndex } from "./rowTrain";
import { groupSlots } from "./slotGroups";

export { slotsInWindow, slotsUnderKey, trainOf, type TrainIndex } from "./rowTrain";
export { groupSlots } from "./slotGroups";

export const ROW_HEIGHT = 80;
export const DEPARTMENT_HEADER_HEIGHT = 64;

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
