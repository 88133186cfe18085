// The form of each record the service answers with, as the shapes that check
// it (see replyCheck.ts). Each is typed as its record, so the shape and the
// record's type cannot drift apart without the build saying so.

import { anything, flag, list, nullable, number, object, oneOf, optional, text, tuple, type Shape } from "./replyCheck";
import type {
  AsanaAccount,
  AsanaStatus,
  AsanaUser,
  Assignee,
  ImportResult,
  PersonRow,
  SessionUser,
  Slot,
  SlotComment,
  Team,
  TimelineSnapshot,
  UpdateItem,
  UpdateRef,
} from "./records";
import type { ListChanges, SnapshotChanges } from "./snapshotChanges";

const slotStatus = oneOf("pending", "return", "started", "done", "blocked", "reserved", "missed");

const slotFields: Shape<Slot> = object({
  id: text,
  assigneeId: text,
  rowId: text,
  sortOrder: number,
  status: slotStatus,
  title: text,
  description: text,
  durationMs: number,
  startAt: text,
  endAt: text,
  asanaGid: text,
  deadlineAt: text,
  asanaPath: text,
  locked: flag,
  asanaDue: text,
  partOf: text,
  delta: text,
  estimate: flag,
  missed: number,
  duePrev: text,
});

const statuses: ReadonlySet<unknown> = new Set(["pending", "return", "started", "done", "blocked", "reserved", "missed"]);
const isText = (v: unknown) => typeof v === "string";
const isNumber = (v: unknown) => typeof v === "number" && Number.isFinite(v);
const isFlag = (v: unknown) => typeof v === "boolean";

/**
 * A snapshot holds tens of thousands of slots: each is first tested field by
 * field by name, which reads every slot alike, and only one that fails is
 * checked again by the general shape, for the text that names the field.
 */
export const slot: Shape<Slot> = (value) => {
  const s = value as Record<string, unknown> | null;
  if (
    typeof s === "object" &&
    s !== null &&
    isText(s.id) &&
    isText(s.assigneeId) &&
    isText(s.rowId) &&
    isNumber(s.sortOrder) &&
    statuses.has(s.status) &&
    isText(s.title) &&
    isText(s.description) &&
    isNumber(s.durationMs) &&
    isText(s.startAt) &&
    isText(s.endAt) &&
    isText(s.asanaGid) &&
    isText(s.deadlineAt) &&
    isText(s.asanaPath) &&
    isFlag(s.locked) &&
    isText(s.asanaDue) &&
    isText(s.partOf) &&
    isText(s.delta) &&
    isFlag(s.estimate) &&
    isNumber(s.missed) &&
    isText(s.duePrev) &&
    !Array.isArray(s)
  ) {
    return value as Slot;
  }
  return slotFields(value);
};

export const assignee: Shape<Assignee> = object({
  id: text,
  name: text,
  role: text,
  avatarColor: text,
  avatarUrl: text,
  sortOrder: number,
  asanaGid: text,
  teamId: text,
  admin: flag,
  leadId: text,
  generalAdmin: flag,
  timeZone: text,
  dayAnchors: list(tuple(number, number)),
});

export const team: Shape<Team> = object({ id: text, name: text, sortOrder: number, adminId: text });

export const personRow: Shape<PersonRow> = object({ id: text, assigneeId: text, sortOrder: number, version: optional(text) });

export const comment: Shape<SlotComment> = object({
  id: text,
  slotId: text,
  authorId: text,
  body: text,
  createdAt: text,
  authorName: text,
});

export const snapshot: Shape<TimelineSnapshot> = object({
  anchorStart: text,
  assignees: list(assignee),
  teams: list(team),
  rows: list(personRow),
  slots: list(slot),
  comments: list(comment),
  updatedAt: text,
  holes: list(text),
});

const listChanges = <T extends { id: string }>(item: Shape<T>): Shape<ListChanges<T>> =>
  object({ ids: optional(list(text)), set: list(item) });

const heldRange = tuple(number, number);

/** A changed row's item: a slot, or a [from, to] range of the row's held slots. */
const rowItem: Shape<Slot | [number, number]> = (value) => (Array.isArray(value) ? heldRange(value) : slot(value));

/** A timeline answer as what changed since the held snapshot (see snapshotChanges.ts). */
export const snapshotChanges: Shape<SnapshotChanges> = object({
  since: text,
  anchorStart: text,
  assignees: optional(listChanges(assignee)),
  teams: optional(listChanges(team)),
  rows: optional(listChanges(personRow)),
  slots: optional(list(rowItem)),
  slotRows: optional(object({ rows: optional(list(text)), set: list(tuple(text, number)) })),
  comments: optional(listChanges(comment)),
  updatedAt: text,
  holes: optional(list(text)),
});

/** The holiday setting as sent; an unknown mode is read as "none" above this. */
export const teamHolidays = object({
  mode: text,
  ranges: list(tuple(number, number, number, number)),
  workers: list(text),
});

export const sessionUser: Shape<SessionUser> = object({
  login: text,
  displayName: text,
  assigneeId: text,
  avatarUrl: text,
  showHours: flag,
});

const updateRef: Shape<UpdateRef> = object({ slotId: text, title: text, deadlineAt: text });

export const updateItem: Shape<UpdateItem> = object({
  id: text,
  kind: text,
  createdAt: number,
  assigneeId: text,
  assigneeName: text,
  task: updateRef,
  others: list(updateRef),
  dueAt: text,
  read: flag,
});

export const asanaStatus: Shape<AsanaStatus> = object({ connected: flag, userName: nullable(text) });

export const asanaAccount: Shape<AsanaAccount> = object({
  userName: text,
  workspaces: list(object({ gid: text, name: text })),
});

export const asanaUser: Shape<AsanaUser> = object({ gid: text, name: text, email: text, photoUrl: text });

export const importResult: Shape<ImportResult> = object({
  timeline: nullable(snapshot),
  summary: anything,
  unfit: list(object({ title: text, deadlineAt: text, person: text })),
});
