// An in-memory back end for edit tests: each command changes a server copy
// and answers it, as the real commands answer the fresh snapshot.

import type { Slot, TimelineSnapshot } from "../../transport/records";
import type { EditApi, EditPorts } from "./ports";
import { patchSlot, replaceRows } from "./snapshotEdits";

export function snapshotOf(slots: Slot[], extra: Partial<TimelineSnapshot> = {}): TimelineSnapshot {
  const rows = [...new Set(slots.map((s) => `${s.assigneeId}|${s.rowId}`))].map((k, i) => {
    const [assigneeId, id] = k.split("|") as [string, string];
    return { id, assigneeId, sortOrder: i };
  });
  return {
    anchorStart: "",
    assignees: [],
    teams: [],
    rows,
    slots,
    comments: [],
    updatedAt: "",
    holes: [],
    ...extra,
  };
}

export interface FakeBackEnd {
  ports: EditPorts;
  calls: string[];
  server: () => TimelineSnapshot;
  shown: () => TimelineSnapshot;
  failNext: (name: string, text: string) => void;
  errors: string[];
  closed: string[];
}

export function fakeBackEnd(initial: TimelineSnapshot, now = 0): FakeBackEnd {
  let server = initial;
  let shown = initial;
  const calls: string[] = [];
  const errors: string[] = [];
  const closed: string[] = [];
  const failing = new Map<string, string>();
  let copies = 0;

  const answer = (name: string, change: (s: TimelineSnapshot) => TimelineSnapshot) => {
    calls.push(name);
    const text = failing.get(name);
    if (text != null) {
      failing.delete(name);
      return Promise.reject(text);
    }
    server = change(server);
    return Promise.resolve(server);
  };
  const api: Partial<EditApi> = {
    updateSlot: (id, patch) => answer(`update_slot ${id} ${JSON.stringify(patch)}`, (s) => patchSlot(s, id, patch as Partial<Slot>)),
    restoreRows: (rowIds, slots) => answer(`restore_rows ${rowIds.join(",")}`, (s) => replaceRows(s, rowIds, slots)),
    restoreDeletedSlots: (slots, comments) =>
      answer("restore_deleted_slots", (s) => ({ ...s, slots: [...s.slots, ...slots], comments: [...s.comments, ...comments] })),
    deleteSlot: (id) => answer(`delete_slot ${id}`, (s) => ({ ...s, slots: s.slots.filter((x) => x.id !== id) })),
    deleteTask: (id) =>
      answer(`delete_task ${id}`, (s) => {
        const gone = (x: Slot) => x.id === id || x.partOf === id;
        const ids = new Set(s.slots.filter(gone).map((x) => x.id));
        return { ...s, slots: s.slots.filter((x) => !gone(x)), comments: s.comments.filter((c) => !ids.has(c.slotId)) };
      }),
    duplicateSlot: (place) =>
      answer(`duplicate_slot ${place.slotId}`, (s) => {
        const o = s.slots.find((x) => x.id === place.slotId)!;
        return { ...s, slots: [...s.slots, { ...o, id: `copy${++copies}`, assigneeId: place.toAssigneeId }] };
      }),
    // The Offline commands: a split cuts the slot in two, a merge joins two, applying changes nothing here.
    splitDelta: (id, atMs, byAdmin) =>
      answer(`split_delta ${id} ${atMs} ${byAdmin}`, (s) => {
        const o = s.slots.find((x) => x.id === id)!;
        const start = Date.parse(o.startAt);
        const cut = { ...o, durationMs: atMs - start, endAt: new Date(atMs).toISOString() };
        const rest = { ...o, id: `${id}-2`, startAt: new Date(atMs).toISOString(), durationMs: start + o.durationMs - atMs };
        return { ...s, slots: [...s.slots.filter((x) => x.id !== id), cut, rest] };
      }),
    mergeDeltas: (id, otherId, byAdmin) =>
      answer(`merge_deltas ${id} ${otherId} ${byAdmin}`, (s) => {
        const [a, b] = [id, otherId].map((k) => s.slots.find((x) => x.id === k)!).sort((x, y) => x.startAt.localeCompare(y.startAt));
        const joined = { ...a!, durationMs: a!.durationMs + b!.durationMs, endAt: b!.endAt };
        return { ...s, slots: [...s.slots.filter((x) => x.id !== id && x.id !== otherId), joined] };
      }),
    applyDeltasForFuture: (id, byAdmin) => answer(`apply_deltas_for_future ${id} ${byAdmin}`, (s) => s),
    moveSlot: (place) => answer(`move_slot ${place.slotId}`, (s) => patchSlot(s, place.slotId, { assigneeId: place.toAssigneeId })),
    setAssigneeTeam: (id, teamId) =>
      answer(`set_assignee_team ${id} ${teamId}`, (s) => ({ ...s, assignees: s.assignees.map((a) => (a.id === id ? { ...a, teamId: teamId ?? "" } : a)) })),
    setAssigneeLead: (id, leadId) =>
      answer(`set_assignee_lead ${id} ${leadId}`, (s) => ({ ...s, assignees: s.assignees.map((a) => (a.id === id ? { ...a, leadId: leadId ?? "" } : a)) })),
    setAssigneeAdmin: (id, admin) =>
      answer(`set_assignee_admin ${id} ${admin}`, (s) => ({ ...s, assignees: s.assignees.map((a) => (a.id === id ? { ...a, admin } : a)) })),
    createTeam: (name, adminId) =>
      answer(`create_team ${name} ${adminId ?? null}`, (s) => {
        const id = `team${s.teams.length + 1}`;
        const teams = [...s.teams, { id, name, sortOrder: s.teams.length, adminId: "" }];
        return { ...s, teams, assignees: s.assignees.map((a) => (a.id === adminId ? { ...a, teamId: id, leadId: "" } : a)) };
      }),
    setDepartmentAdmin: (teamId, personId) =>
      answer(`set_department_admin ${teamId} ${personId}`, (s) => ({
        ...s,
        teams: s.teams.map((t) => (t.id === teamId ? { ...t, adminId: personId ?? "" } : t)),
      })),
    deleteTeam: (teamId, moves) =>
      answer(`delete_team ${teamId} ${JSON.stringify(moves)}`, (s) => {
        const to = new Map(moves);
        return {
          ...s,
          teams: s.teams.filter((t) => t.id !== teamId),
          assignees: s.assignees.map((a) => (to.has(a.id) ? { ...a, teamId: to.get(a.id) ?? "" } : a)),
        };
      }),
    deleteAssignee: (id, withReports) =>
      answer(`delete_assignee ${id} ${withReports}`, (s) => ({ ...s, assignees: s.assignees.filter((a) => a.id !== id) })),
    getTimeline: () => answer("get_timeline", (s) => s),
    reorderAssignees: (ids) =>
      answer(`reorder_assignees ${ids.join(",")}`, (s) => {
        // The listed people take the places they held, in the listed order.
        const listed = new Set(ids);
        let next = 0;
        const order = s.assignees.map((a) => (listed.has(a.id) ? ids[next++]! : a.id));
        const byId = new Map(s.assignees.map((a) => [a.id, a]));
        return { ...s, assignees: order.map((id, i) => ({ ...byId.get(id)!, sortOrder: i })) };
      }),
    renameTeam: (teamId, name) =>
      answer(`rename_team ${teamId} ${name}`, (s) => ({ ...s, teams: s.teams.map((t) => (t.id === teamId ? { ...t, name } : t)) })),
    asanaReassign: (task, to) => {
      calls.push(`asana_reassign ${task} ${to}`);
      const text = failing.get("asana_reassign");
      if (text != null) {
        failing.delete("asana_reassign");
        return Promise.reject(text);
      }
      return Promise.resolve();
    },
  };
  const ports: EditPorts = {
    current: () => shown,
    preview: (change) => {
      shown = change(shown);
    },
    commit: async (run) => {
      try {
        const s = await run();
        shown = s;
        return s;
      } catch (reason) {
        errors.push(String(reason));
        shown = server;
        throw reason;
      }
    },
    fail: (message) => {
      errors.push(message);
      shown = server;
    },
    api: api as EditApi,
    now: () => now,
    closeDetails: (id) => closed.push(id),
  };
  return {
    ports,
    calls,
    server: () => server,
    shown: () => shown,
    failNext: (name, text) => failing.set(name, text),
    errors,
    closed,
  };
}
