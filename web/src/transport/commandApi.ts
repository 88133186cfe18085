// One wrapper per command: each fixes the argument keys, rounds milliseconds to
// whole numbers and sends null for absent optional values. A command that
// wants the current zoned time is given it by the caller, who knows the zone. Components call these, not the
// transport with a hand-made object.

import { invokeCommand, type Invoke } from "./invoke";
import type {
  AsanaAccount,
  AsanaStatus,
  AsanaUser,
  HolidayMode,
  ImportResult,
  PickedPerson,
  SessionUser,
  Slot,
  SlotComment,
  TeamHolidays,
  TimelineSnapshot,
  UpdateItem,
  UpdateSlotPatch,
} from "./records";
import { flag, list, nullable, number, text } from "./replyCheck";
import * as shapes from "./replyShapes";

const ms = (value: number) => Math.round(value);
const msOrNull = (value: number | null | undefined) => (value == null ? null : Math.round(value));
type Snap = Promise<TimelineSnapshot>;

/** Reads a holiday setting, taking an unknown mode as "none". */
export function readTeamHolidays(value: unknown): TeamHolidays {
  const v = (value ?? {}) as Partial<TeamHolidays>;
  const mode: HolidayMode = v.mode === "some" || v.mode === "everyone" ? v.mode : "none";
  return {
    mode,
    ranges: Array.isArray(v.ranges) ? v.ranges : [],
    workers: Array.isArray(v.workers) ? v.workers : [],
  };
}

export interface MovePlace {
  slotId: string;
  toAssigneeId: string;
  startAtIso: string;
  pointerAtIso?: string | null;
  rowId?: string | null;
}

const placeArgs = (p: MovePlace) => ({
  slotId: p.slotId,
  toAssigneeId: p.toAssigneeId,
  startAt: p.startAtIso,
  pointerAt: p.pointerAtIso ?? null,
  rowId: p.rowId ?? null,
});

function roundPatch(patch: UpdateSlotPatch): UpdateSlotPatch {
  const out: UpdateSlotPatch = { ...patch };
  for (const key of ["durationMs", "snapMs", "nowMs", "edgeMs", "startedAtMs", "doneAtMs"] as const) {
    if (out[key] != null) out[key] = ms(out[key]!);
  }
  if (out.title != null) out.title = out.title.trim();
  if (out.estimated != null) out.estimated = true;
  return out;
}

/** The commands sent through `call` (the page's own transport, or a test's). */
export const createCommandApi = (call: Invoke) => {
  const snap = (name: string, args: object): Snap => call(name, args, shapes.snapshot);
  return {
    getTimeline: (): Snap => snap("get_timeline", {}),
    updateSlot: (slotId: string, patch: UpdateSlotPatch): Snap =>
      snap("update_slot", { slotId, patch: roundPatch(patch) }),
    restoreRows: (rowIds: string[], slots: Slot[], holes?: string[], rowVersions?: [string, string][]): Snap =>
      snap("restore_rows", {
        rowIds,
        slots,
        ...(holes && holes.length > 0 ? { holes } : {}),
        ...(rowVersions ? { rowVersions } : {}),
      }),
    getUpdatedAt: (): Promise<string> => call("get_updated_at", {}, text),
    closeHoles: (ids: string[]): Snap => snap("close_holes", { ids }),
    getTeamHolidays: async (): Promise<TeamHolidays> => readTeamHolidays(await call("get_team_holidays", {}, shapes.teamHolidays)),
    setTeamHolidays: (holidays: TeamHolidays, nowMs: number): Snap => snap("set_team_holidays", { holidays, nowMs: ms(nowMs) }),
    getTimeZone: (): Promise<string> => call("get_time_zone", {}, text),
    setTimeZone: (zone: string): Snap => snap("set_time_zone", { zone }),
    getPlanningEdge: (): Promise<number> => call("get_planning_edge", {}, number),
    setPlanningEdge: (minutes: number): Promise<void> => call("set_planning_edge", { minutes: Math.round(minutes) }),
    getWorkWeekends: (): Promise<boolean> => call("get_work_weekends", {}, flag),
    moveSlot: (place: MovePlace): Snap => snap("move_slot", placeArgs(place)),
    duplicateSlot: (place: MovePlace): Snap => snap("duplicate_slot", placeArgs(place)),
    /** `rowId` must be a row the page's snapshot holds; the caller passes null otherwise. */
    createSlot: (assigneeId: string, opts: { durationMs?: number | null; rowId?: string | null; startMs?: number | null; nowMs: number }): Snap =>
      snap("create_slot", {
        assigneeId,
        partial: { status: "pending", title: "New task", durationMs: msOrNull(opts.durationMs) },
        rowId: opts.rowId ?? null,
        nowMs: ms(opts.nowMs),
        skipHolidays: false,
        startMs: msOrNull(opts.startMs),
      }),
    deleteSlot: (slotId: string): Snap => snap("delete_slot", { slotId }),
    deleteTask: (slotId: string): Snap => snap("delete_task", { slotId }),
    deleteCancelled: (slotId: string, byAssigneeId: string | null, generalAdmin = false): Snap =>
      snap("delete_cancelled", { slotId, byAssigneeId: byAssigneeId ?? "", generalAdmin }),
    restoreDeletedSlots: (slots: Slot[], comments: SlotComment[]): Snap =>
      snap("restore_deleted_slots", { slots, comments }),
    splitDelta: (slotId: string, atMs: number, byAdmin = false): Snap =>
      snap("split_delta", { slotId, atMs: ms(atMs), byAdmin }),
    mergeDeltas: (slotId: string, otherId: string, byAdmin = false): Snap =>
      snap("merge_deltas", { slotId, otherId, byAdmin }),
    applyDeltasForFuture: (slotId: string, byAdmin = false): Snap =>
      snap("apply_deltas_for_future", { slotId, byAdmin }),
    startSlotFrom: (slotId: string, atMs: number): Snap => snap("start_slot_from", { slotId, atMs: ms(atMs) }),
    addComment: (slotId: string, body: string, authorId: string | null): Snap =>
      snap("add_comment", { slotId, body, authorId: authorId ?? null }),
    updateComment: (slotId: string, commentId: string, body: string): Snap =>
      snap("update_comment", { slotId, commentId, body }),
    deleteComment: (slotId: string, commentId: string): Snap => snap("delete_comment", { slotId, commentId }),
    exportDatabase: (destPath: string): Promise<void> => call("export_database", { destPath }),
    authSession: (): Promise<SessionUser | null> => call("auth_session", {}, nullable(shapes.sessionUser)),
    authLogin: (login: string, password: string): Promise<SessionUser> => call("auth_login", { login, password }, shapes.sessionUser),
    authLogout: (): Promise<void> => call("auth_logout", {}),
    authSetShowHours: (value: boolean): Promise<SessionUser> => call("auth_set_show_hours", { value }, shapes.sessionUser),
    authLoginAssignees: (): Promise<string[]> => call("auth_login_assignees", {}, list(text)),
    claimAssignee: (assigneeId: string): Promise<SessionUser> => call("claim_assignee", { assigneeId }, shapes.sessionUser),
    /** `avatarUrl`: a data URL, "" to remove the photo, null to keep it. */
    updateAssignee: (assigneeId: string, name: string, avatarUrl: string | null): Snap =>
      snap("update_assignee", { assigneeId, name, avatarUrl }),
    deleteAssignee: (assigneeId: string, withReports = false): Snap =>
      snap("delete_assignee", { assigneeId, withReports }),
    setAssigneeTeam: (assigneeId: string, teamId: string | null): Snap =>
      snap("set_assignee_team", { assigneeId, teamId }),
    setAssigneeLead: (assigneeId: string, leadId: string | null): Snap =>
      snap("set_assignee_lead", { assigneeId, leadId }),
    setAssigneeAdmin: (assigneeId: string, admin: boolean): Snap => snap("set_assignee_admin", { assigneeId, admin }),
    setAssigneeRole: (assigneeId: string, role: string): Snap => snap("set_assignee_role", { assigneeId, role }),
    setAssigneeTimeZone: (assigneeId: string, zone: string, byAssigneeId: string | null, generalAdmin = false): Snap =>
      snap("set_assignee_time_zone", { assigneeId, zone, byAssigneeId: byAssigneeId ?? "", generalAdmin }),
    setAssigneeDayStart: (
      assigneeId: string,
      fromDay: number,
      minutes: number,
      byAssigneeId: string | null,
      generalAdmin = false,
    ): Snap =>
      snap("set_assignee_day_start", {
        assigneeId,
        fromDay: ms(fromDay),
        offsetMs: Math.round(minutes) * 60_000,
        byAssigneeId: byAssigneeId ?? "",
        generalAdmin,
      }),
    reorderAssignees: (orderedIds: string[]): Snap => snap("reorder_assignees", { orderedIds }),
    createTeam: (name: string, assigneeId?: string): Snap =>
      snap("create_team", assigneeId ? { name, assigneeId } : { name }),
    renameTeam: (teamId: string, name: string): Snap => snap("rename_team", { teamId, name }),
    setDepartmentAdmin: (teamId: string, assigneeId: string | null): Snap =>
      snap("set_department_admin", { teamId, assigneeId }),
    deleteTeam: (teamId: string, moves: [string, string | null][]): Snap => snap("delete_team", { teamId, moves }),
    listUpdates: (viewerId: string): Promise<UpdateItem[]> => call("list_updates", { viewerId }, list(shapes.updateItem)),
    markUpdateRead: (id: string, viewerId: string): Promise<void> => call("mark_update_read", { id, viewerId }),
    hideUpdate: (id: string, viewerId: string): Promise<void> => call("hide_update", { id, viewerId }),
    /** Sends nothing for an empty list. */
    recordDeadlineIssues: async (keys: string[]): Promise<void> => {
      if (keys.length > 0) await call("record_deadline_issues", { keys });
    },
    asanaStatus: (): Promise<AsanaStatus> => call("asana_status", {}, shapes.asanaStatus),
    asanaConnect: (token: string): Promise<void> => call("asana_connect", { token }),
    asanaAccount: (): Promise<AsanaAccount> => call("asana_account", {}, shapes.asanaAccount),
    asanaUsers: (workspaceGid: string): Promise<AsanaUser[]> => call("asana_users", { workspaceGid }, list(shapes.asanaUser)),
    asanaImport: (workspaceGid: string, people: PickedPerson[], nowMs: number): Promise<ImportResult> =>
      call("asana_import", { workspaceGid, people, nowMs: ms(nowMs), skipHolidays: false }, shapes.importResult),
    asanaComment: (taskGid: string, text: string): Promise<void> => call("asana_comment", { taskGid, text }),
    asanaCheckTask: (taskGid: string, nowMs: number): Promise<TimelineSnapshot | null> =>
      call("asana_check_task", { taskGid, nowMs: ms(nowMs) }, nullable(shapes.snapshot)),
    asanaReturnDone: (slotId: string, nowMs: number): Snap => snap("asana_return_done", { slotId, nowMs: ms(nowMs) }),
    asanaReassign: (taskGid: string, assigneeGid: string): Promise<void> =>
      call("asana_reassign", { taskGid, assigneeGid }),
  };
};

export const CommandApi = createCommandApi(invokeCommand);

export type CommandApiType = typeof CommandApi;
