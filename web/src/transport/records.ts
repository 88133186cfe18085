// Records exchanged with the back end, in their JSON form. Their times stay
// the wire's text; the accessors at the end are where the page reads them as
// the typed instants of `times.ts`.

import { utcOfText, zonedOfText, type UtcMs, type ZonedMs } from "./times";

export type SlotStatus =
  | "pending"
  | "return"
  | "started"
  | "done"
  | "blocked"
  | "reserved"
  | "missed";

export interface Slot {
  id: string;
  assigneeId: string;
  rowId: string;
  sortOrder: number;
  status: SlotStatus;
  title: string;
  description: string;
  durationMs: number;
  startAt: string;
  endAt: string;
  asanaGid: string;
  deadlineAt: string;
  asanaPath: string;
  locked: boolean;
  asanaDue: string;
  partOf: string;
  delta: string;
  estimate: boolean;
  missed: number;
  duePrev: string;
}

/** [effective-from zoned ms, day-start offset ms after midnight] */
export type DayAnchor = [number, number];

export interface Assignee {
  id: string;
  name: string;
  role: string;
  avatarColor: string;
  avatarUrl: string;
  sortOrder: number;
  asanaGid: string;
  teamId: string;
  admin: boolean;
  leadId: string;
  generalAdmin: boolean;
  timeZone: string;
  dayAnchors: DayAnchor[];
}

export interface Team {
  id: string;
  name: string;
  sortOrder: number;
  adminId: string;
}

export interface PersonRow {
  id: string;
  assigneeId: string;
  sortOrder: number;
  /** Sent back with whole-row writes; absent from a back end that has none. */
  version?: string;
}

export interface SlotComment {
  id: string;
  slotId: string;
  authorId: string;
  body: string;
  createdAt: string;
  authorName: string;
}

export interface TimelineSnapshot {
  anchorStart: string;
  assignees: Assignee[];
  teams: Team[];
  rows: PersonRow[];
  slots: Slot[];
  comments: SlotComment[];
  updatedAt: string;
  holes: string[];
}

export type HolidayMode = "none" | "some" | "everyone";
/** [start month, start day, end month, end day], months 1..12 */
export type HolidayRange = [number, number, number, number];

export interface TeamHolidays {
  mode: HolidayMode;
  ranges: HolidayRange[];
  workers: string[];
}

export interface SessionUser {
  login: string;
  displayName: string;
  assigneeId: string;
  avatarUrl: string;
  showHours: boolean;
}

export interface UpdateSlotPatch {
  status?: SlotStatus;
  title?: string;
  description?: string;
  durationMs?: number;
  deadlineAt?: string;
  locked?: boolean;
  estimated?: boolean;
  snapMs?: number;
  nowMs?: number;
  edge?: "left" | "right";
  edgeMs?: number;
  byAdmin?: boolean;
  startedAtMs?: number;
  doneAtMs?: number;
}

export interface PickedPerson {
  gid: string;
  name: string;
}

export interface AsanaStatus {
  connected: boolean;
  userName: string | null;
}

export interface AsanaWorkspace {
  gid: string;
  name: string;
}

export interface AsanaAccount {
  userName: string;
  workspaces: AsanaWorkspace[];
}

export interface AsanaUser {
  gid: string;
  name: string;
  email: string;
  photoUrl: string;
}

export interface ImportResult {
  /** null when the import was saved but its timeline could not be read back: the page reads it itself. */
  timeline: TimelineSnapshot | null;
  summary: unknown;
  unfit: { title: string; deadlineAt: string; person: string }[];
}

/** A task named by a feed item: the task id (its first piece's id), title and deadline text. */
export interface UpdateRef {
  slotId: string;
  title: string;
  deadlineAt: string;
}

/** A feed item as listed for one viewer: `read` is that viewer's mark. */
export interface UpdateItem {
  id: string;
  kind: "deadline" | "arrival" | string;
  /** Zoned ms. */
  createdAt: number;
  assigneeId: string;
  assigneeName: string;
  task: UpdateRef;
  others: UpdateRef[];
  dueAt: string;
  read: boolean;
}

/** A slot's start, end and deadline as zoned instants (the deadline NaN when it has none). */
export const slotStart = (slot: Pick<Slot, "startAt">): ZonedMs => zonedOfText(slot.startAt);
export const slotEnd = (slot: Pick<Slot, "endAt">): ZonedMs => zonedOfText(slot.endAt);
export const slotDeadline = (slot: Pick<Slot, "deadlineAt">): ZonedMs => zonedOfText(slot.deadlineAt);
/** A stamp the service writes in real time (a comment's creation, a feed item's arrival). */
export const stampOf = (text: string): UtcMs => utcOfText(text);
