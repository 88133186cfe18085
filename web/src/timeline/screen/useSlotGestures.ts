// The screen's side of the slot gestures: each raw report of a bar or a row
// becomes a preview drawn at once, and on release one edit action (queued,
// with its history entry). Cancelling puts the row back as it was.

import { useCallback, useMemo, useRef, useState } from "react";
import { zonedNow } from "../../clock/zonedClock";
import { CommandApi } from "../../transport/commandApi";
import type { Slot, TimelineSnapshot } from "../../transport/records";
import { duplicateTo, estimatedPiece, moveToPerson, rowReplan, rowUpdate } from "../edits/editActions";
import type { EditRunner } from "../edits/editRunner";
import { copySlots, rowOfSlot } from "../edits/snapshotEdits";
import { DAY_MS, QUANTUM_MS } from "../layout/constants";
import { moveOfflineEdge, planningEdgeRefusal } from "../layout/offline";
import { resizePiece, resizeSlot } from "../layout/resize";
import { isMovable, isOffline, msToPx, snapDuration, startOf, taskIdOf } from "../layout/slotPredicates";
import { segmentPosition, setTaskTotal, taskSegments } from "../layout/taskLength";
import type { Span } from "../layout/span";
import { dragPreview, previewRows, previewSignature, slotsAfterMove, type DragInput, type DragPreview } from "../gestures/dragPreview";
import { insertInStretch, stretchRow, stretchTrain, type StretchRow } from "../gestures/stretchInsert";
import { glueAfter } from "../gestures/glue";
import { sameLayout, sameSpans } from "../gestures/rowCompare";
import { easeOutCubic, type View } from "../view/viewMath";
import { rowOverrides, slotsUnderKey, type RowOverrides, type TimelineIndex, type TrainIndex } from "../view/rowIndex";
import type { Edge } from "./SlotBarContext";
import type { Calendar } from "../layout/calendar";

export interface GestureDeps {
  runner: EditRunner;
  data: () => TimelineSnapshot | null;
  /** The snapshot's rows and slots by id: lookups during a drag stay off the team's slot list. */
  index?: () => TimelineIndex | null;
  view: () => View | null;
  /** The calendar the rows are laid with, as the store holds it now. */
  calendar: () => Calendar;
  setView: (change: (v: View | null) => View | null) => void;
  /** The ruler's rectangle: the track's horizontal extent. */
  trackRect: () => DOMRect | null;
  snapMs: number;
  /** Planning edge minutes for the slot's person, or null when the viewer acts as admin over it. */
  edgeFor: (slot: Slot) => number | null;
  adminOver: (slot: Slot) => boolean;
  /** Asks a yes/cancel question. */
  ask: (message: string) => Promise<boolean>;
  notice: (title: string, line: string) => void;
  reportError: (message: string) => void;
  select: (slotId: string) => void;
  /** Design fixtures send nothing to Asana. */
  fixture: boolean;
  onUpdatesChanged?: () => void;
}

interface PieceRecord {
  slotId: string;
  rowId: string;
  rowBefore: Slot[];
  wanted: number;
  startLength: number;
}

interface TotalRecord {
  task: string;
  slotId: string;
  rowId: string;
  rowBefore: Slot[];
  segments: Span[];
  startTotal: number;
  edgePos: number;
  lastSeg: number;
  lastX: number;
  total: number;
  gliding: boolean;
}

interface GestureState {
  rowCopy: Slot[] | null;
  piece: PieceRecord | null;
  total: TotalRecord | null;
  plain: { slotId: string; wanted: number } | null;
  edge: { slotId: string; edge: Edge; moment: number } | null;
  /**
   * What the drag shows now: the input it was made from and, when the whole
   * row was laid out for it, the preview (a drop lays it out from the input
   * when the screen laid only a stretch).
   */
  drag: { input: DragInput; preview: DragPreview | null } | null;
  /** The dragged slot's own row in stretches, made when the drag first stays in it (null: it lays out whole). */
  stretch: { slotId: string; base: TrainIndex; calendar: Calendar; row: StretchRow | null } | null;
  dragSig: string;
  /** What the last drag preview was made from: a move that changes none of it needs no new preview. */
  dragKey: string;
}

const emptyState = (): GestureState => ({
  rowCopy: null,
  piece: null,
  total: null,
  plain: null,
  edge: null,
  drag: null,
  stretch: null,
  dragSig: "",
  dragKey: "",
});
const iso = (ms: number) => new Date(Math.round(ms)).toISOString();
const GLIDE_MS = 700;
const GLIDE_THRESHOLD_PX = 24;

export interface SlotGestures {
  overrides: RowOverrides | null;
  dragPin: { slotId: string; assigneeId: string; x: number; y: number } | null;
  dropTarget: string | null;
  resizeEdgeId: string | null;
  /** A gesture is under way: hole timers wait. */
  busy: () => boolean;
  onGestureStart: (slotId: string) => void;
  onResize: (slotId: string, wanted: number, clientX: number, startX: number) => void;
  onResizeEdge: (slotId: string, edge: Edge, moment: number) => string | null;
  onGestureEnd: () => void;
  onGestureCancel: () => void;
  onSlotDragMove: (slotId: string, clientX: number, clientY: number, left: number, copy: boolean) => void;
  /** A press on a bar that may start a drag. */
  onSlotPress: (slotId: string) => void;
  onSlotDrop: (slotId: string) => void;
  onSlotDragStop: () => void;
  onGlueAfter: (slotId: string) => void;
}

export function useSlotGestures(deps: GestureDeps): SlotGestures {
  const d = useRef(deps);
  d.current = deps;
  const g = useRef<GestureState>(emptyState());
  const [overrides, setOverrides] = useState<RowOverrides | null>(null);
  const [dragPin, setDragPin] = useState<SlotGestures["dragPin"]>(null);
  const [dropTarget, setDropTarget] = useState<string | null>(null);
  const [resizeEdgeId, setResizeEdgeId] = useState<string | null>(null);

  const showRows = (rows: Map<string, Slot[]>) => setOverrides(rowOverrides(d.current.index?.() ?? null, rows));
  const showRow = (rowId: string, slots: Slot[]) => showRows(new Map([[rowId, slots]]));
  const find = (id: string): Slot | undefined => {
    const index = d.current.index?.();
    return index ? index.slotById.get(id) : d.current.data()?.slots.find((s) => s.id === id);
  };
  const currentRow = (slot: Slot) => {
    const data = d.current.data();
    return data ? rowOfSlot(data, slot) : [];
  };
  const timeAtClientX = (clientX: number): number | null => {
    const v = d.current.view();
    const r = d.current.trackRect();
    if (!v || !r || !(v.pxPerDay > 0)) return null;
    return v.originMs + ((clientX - r.left) / v.pxPerDay) * DAY_MS;
  };
  const snap = () => (d.current.snapMs > 0 ? d.current.snapMs : QUANTUM_MS);

  const totalMove = useCallback((clientX: number) => {
    const t = g.current.total;
    const p = timeAtClientX(clientX);
    if (!t || p == null) return;
    t.lastX = clientX;
    const { pos, gap } = segmentPosition(t.segments, p);
    if (gap == null) {
      const k = t.segments.findIndex(([a, b]) => a <= p && p <= b);
      if (k >= 0) t.lastSeg = k;
    } else if (t.segments[gap + 1] && !t.gliding) {
      const v = d.current.view();
      const threshold = v ? (GLIDE_THRESHOLD_PX / v.pxPerDay) * DAY_MS : Infinity;
      const [, endI] = t.segments[gap]!;
      const [startNext] = t.segments[gap + 1]!;
      if (t.lastSeg <= gap && p >= endI + threshold) glide(startNext - p);
      else if (t.lastSeg > gap && p <= startNext - threshold) glide(endI - p);
    }
    const total = Math.max(QUANTUM_MS, snapDuration(t.startTotal + pos - t.edgePos, snap()));
    if (total === t.total) return;
    t.total = total;
    const preview = setTaskTotal(d.current.calendar(), t.rowBefore, t.task, total);
    showRow(t.rowId, preview);
    const pieces = preview.filter((s) => taskIdOf(s) === t.task);
    const last = pieces.reduce<Slot | null>((best, s) => (!best || startOf(s) > startOf(best) ? s : best), null);
    setResizeEdgeId(last?.id ?? null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Gliding moves the view across days off while the pointer rests past a gap.
  const glide = (distance: number) => {
    const t = g.current.total;
    const v0 = d.current.view();
    if (!t || !v0) return;
    t.gliding = true;
    const from = v0.originMs;
    const t0 = performance.now();
    const frame = (now: number) => {
      const rec = g.current.total;
      if (rec !== t) return;
      const q = Math.min(1, (now - t0) / GLIDE_MS);
      d.current.setView((v) => (v ? { ...v, originMs: from + distance * easeOutCubic(q) } : v));
      totalMove(t.lastX);
      if (q < 1) requestAnimationFrame(frame);
      else t.gliding = false;
    };
    requestAnimationFrame(frame);
  };

  const onGestureStart = useCallback((slotId: string) => {
    const slot = find(slotId);
    g.current = { ...emptyState(), rowCopy: slot ? copySlots(currentRow(slot)) : null };
  }, []);

  const onResize = useCallback((slotId: string, wanted: number, clientX: number, startX: number) => {
    const slot = find(slotId);
    if (!slot) return;
    const st = g.current;
    const row = st.rowCopy ?? currentRow(slot);
    if (isMovable(slot) && !st.total) {
      const r = resizePiece(d.current.calendar(), row, slotId, wanted);
      if (r) {
        st.piece ??= { slotId, rowId: slot.rowId, rowBefore: row, wanted, startLength: slot.durationMs };
        st.piece.wanted = wanted;
        showRow(slot.rowId, r.row);
        return;
      }
    }
    if (st.total || isMovable(slot)) {
      if (!st.total) {
        const task = taskIdOf(slot);
        const { parts, segments } = taskSegments(d.current.calendar(), row, task);
        const startAt = timeAtClientX(startX) ?? Date.parse(slot.endAt);
        const end = Date.parse(slot.endAt);
        const held = segments.findIndex(([a, b]) => a <= end && end <= b);
        const startTotal = parts.reduce((sum, s) => sum + s.durationMs, 0);
        st.total = {
          task,
          slotId,
          rowId: slot.rowId,
          rowBefore: row,
          segments,
          startTotal,
          edgePos: segmentPosition(segments, startAt).pos,
          lastSeg: held >= 0 ? held : 0,
          lastX: startX,
          total: startTotal,
          gliding: false,
        };
      }
      totalMove(clientX);
      return;
    }
    st.plain = { slotId, wanted };
    const ordered = [...currentRow(slot)].sort((a, b) => a.sortOrder - b.sortOrder);
    showRow(slot.rowId, resizeSlot(d.current.calendar(), ordered, slotId, wanted, d.current.snapMs || DAY_MS));
  }, [totalMove]);

  const onResizeEdge = useCallback((slotId: string, edge: Edge, moment: number): string | null => {
    const slot = find(slotId);
    if (!slot) return null;
    g.current.edge = { slotId, edge, moment };
    const row = g.current.rowCopy ?? currentRow(slot);
    const r = moveOfflineEdge(d.current.calendar(), row, slotId, edge === "right", moment, zonedNow(d.current.calendar().zone), d.current.edgeFor(slot));
    showRow(slot.rowId, r.row);
    return r.error ?? null;
  }, []);

  const finishRows = () => {
    g.current = emptyState();
    setOverrides(null);
    setResizeEdgeId(null);
  };

  const onGestureEnd = useCallback(() => {
    const st = g.current;
    const { runner } = d.current;
    if (st.piece) {
      const p = st.piece;
      const r = resizePiece(d.current.calendar(), p.rowBefore, p.slotId, p.wanted);
      finishRows();
      if (!r || r.applied === p.startLength) return;
      const slot = p.rowBefore.find((s) => s.id === p.slotId)!;
      void runner.run(
        rowReplan({ name: "resize-piece", rowIds: [p.rowId], before: p.rowBefore, after: r.row, holes: r.holes, estimatedId: estimatedPiece(p.rowBefore, taskIdOf(slot))?.id }),
      );
      return;
    }
    if (st.total) {
      const t = st.total;
      finishRows();
      if (t.total === t.startTotal) return;
      const after = setTaskTotal(d.current.calendar(), t.rowBefore, t.task, t.total);
      void runner.run(rowReplan({ name: "task-length", rowIds: [t.rowId], before: t.rowBefore, after, estimatedId: estimatedPiece(t.rowBefore, t.task)?.id }));
      return;
    }
    if (st.edge && st.rowCopy) {
      const e = st.edge;
      const copy = st.rowCopy;
      const slot = copy.find((s) => s.id === e.slotId);
      finishRows();
      if (!slot) return;
      const now = zonedNow(d.current.calendar().zone);
      const r = moveOfflineEdge(d.current.calendar(), copy, e.slotId, e.edge === "right", e.moment, now, d.current.edgeFor(slot));
      if (sameSpans(r.row, copy)) return;
      const patch = { edge: e.edge, edgeMs: Math.round(e.moment), nowMs: Math.round(now), byAdmin: d.current.adminOver(slot) };
      void runner.run(rowUpdate("offline-edge", e.slotId, patch, copy, { rowIds: [slot.rowId], slots: r.row }));
      return;
    }
    if (st.plain && st.rowCopy) {
      const p = st.plain;
      const copy = st.rowCopy;
      const slot = copy.find((s) => s.id === p.slotId);
      finishRows();
      if (!slot) return;
      const snapMs = d.current.snapMs || DAY_MS;
      const out = resizeSlot(d.current.calendar(), copy, p.slotId, p.wanted, snapMs);
      if (sameLayout(out, copy)) return;
      void runner.run(
        rowUpdate("resize", p.slotId, { durationMs: p.wanted, snapMs }, copy, { rowIds: [slot.rowId], slots: out }),
      );
      return;
    }
    finishRows();
  }, []);

  const onGestureCancel = useCallback(() => finishRows(), []);

  const onSlotDragMove = useCallback((slotId: string, clientX: number, clientY: number, left: number, copy: boolean) => {
    const data = d.current.data();
    const o = data ? find(slotId) : undefined;
    const track = d.current.trackRect();
    const v = d.current.view();
    const none = () => {
      g.current.drag = null;
      g.current.dragKey = "";
      if (g.current.dragSig !== "") {
        g.current.dragSig = "";
        setOverrides(null);
        setDragPin(null);
        setDropTarget(null);
      }
    };
    if (!data || !o || !track || !v || !(v.pxPerDay > 0)) return none();
    const rows = [...document.querySelectorAll<HTMLElement>("[data-assignee-row]")];
    const rowEl = (id: string) => rows.find((el) => el.dataset.assigneeRow === id);
    let target: string | null = o.assigneeId;
    if (!isOffline(o) || o.delta !== "lunch") {
      const inTrack = clientX >= track.left && clientX <= track.right;
      const hit = inTrack ? rows.find((el) => {
        const r = el.getBoundingClientRect();
        return clientY >= r.top && clientY < r.bottom;
      }) : undefined;
      target = hit?.dataset.assigneeRow ?? null;
    }
    setDropTarget(target && target !== o.assigneeId ? target : null);
    const step = d.current.snapMs > 0 ? d.current.snapMs : DAY_MS;
    const at = (x: number) => v.originMs + ((x - track.left) / v.pxPerDay) * DAY_MS;
    const wanted = Math.round(at(left) / step) * step;
    let dyPx = 0;
    if (target && target !== o.assigneeId) {
      const a = rowEl(target)?.getBoundingClientRect().top;
      const ownEl = rowEl(o.assigneeId);
      const b = ownEl?.getBoundingClientRect().top;
      // The target is the person's first row; the bar may sit in a later row of its own person.
      const ownRows = data.rows.filter((r) => r.assigneeId === o.assigneeId).sort((x, y) => x.sortOrder - y.sortOrder);
      const trainOffset = Math.max(0, ownRows.findIndex((r) => r.id === o.rowId)) * 80;
      if (a != null && b != null) dyPx = Math.round(a - b - trainOffset);
    }
    // The preview depends on the pointer only through the slot under it and
    // which half of it (a lunch break's not at all: it moves by its wanted
    // start alone): between such moments a move redraws nothing and lays
    // out no row.
    const pointer = at(clientX);
    const index = d.current.index?.();
    const lunch = isOffline(o) && o.delta === "lunch";
    const targetRow = lunch || !index || !target ? undefined : target === o.assigneeId ? index.trainById.get(o.rowId) : index.personById.get(target)?.trains[0];
    const under = lunch ? "" : targetRow ? slotsUnderKey(targetRow, pointer) : String(pointer);
    const key = `${slotId}|${target}|${copy}|${wanted}|${dyPx}|${under}`;
    if (key === g.current.dragKey && g.current.drag) {
      // The drop still reports where the pointer is.
      if (lunch) {
        const { input, preview } = g.current.drag;
        g.current.drag = { input: { ...input, pointer }, preview: preview && { ...preview, pointerMs: pointer } };
      }
      return;
    }
    const input: DragInput = { snapshot: data, slot: o, targetPersonId: target, copy, wantedStart: wanted, pointer, now: zonedNow(d.current.calendar().zone), dyPx, rows: index, calendar: d.current.calendar() };
    // Over its own row a drag lays out only the stretch it changes.
    const quick = !lunch && !copy && target === o.assigneeId && index ? stretchPreview(o, input, index) : null;
    // Dragging a later piece of a split task shows no preview: laid out, its piece joins the first.
    if (quick === "none") return none();
    if (quick) {
      g.current.dragKey = key;
      g.current.drag = { input, preview: null };
      if (quick.sig === g.current.dragSig) return;
      g.current.dragSig = quick.sig;
      setOverrides(quick.overrides);
      setDragPin({ slotId: o.id, assigneeId: o.assigneeId, x: msToPx(quick.startMs - startOf(o), v.pxPerDay), y: 0 });
      return;
    }
    const p = dragPreview(input);
    if (!p) return none();
    g.current.dragKey = key;
    g.current.drag = { input, preview: p };
    const sig = previewSignature(p);
    if (sig === g.current.dragSig) return;
    g.current.dragSig = sig;
    showRows(previewRows(data, o, p, index));
    setDragPin({ slotId: o.id, assigneeId: o.assigneeId, x: msToPx(p.startMs - startOf(o), v.pxPerDay), y: p.dyPx });
  }, []);

  /** The slot's row in stretches, made once per row content and kept while it holds (also between drags). */
  const prepareStretch = (o: Slot, index: TimelineIndex, calendar: Calendar) => {
    const base = index.trainById.get(o.rowId);
    if (!base) return null;
    const made = g.current.stretch;
    if (made?.slotId !== o.id || made.base !== base || made.calendar !== calendar) {
      const row = base.source.filter((s) => s.rowId === o.rowId && s.assigneeId === o.assigneeId);
      g.current.stretch = { slotId: o.id, base, calendar, row: stretchRow(calendar, row, o) };
    }
    return g.current.stretch;
  };

  // A press on a bar that may become a drag: the row is made ready in a task of
  // its own, before the pointer has travelled far enough to start the drag.
  const onSlotPress = useCallback((slotId: string) => {
    setTimeout(() => {
      const index = d.current.index?.();
      const o = index?.slotById.get(slotId);
      if (index && o && g.current.stretch?.slotId !== slotId) prepareStretch(o, index, d.current.calendar());
    }, 0);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  /**
   * The drag over its own row from a stretch of it; null when the row must
   * be laid out whole, "none" when the drop would place nothing.
   */
  const stretchPreview = (o: Slot, input: DragInput, index: TimelineIndex) => {
    const made = prepareStretch(o, index, input.calendar);
    const base = made?.base;
    const row = made?.row;
    if (!base || !row) return null;
    const ins = insertInStretch(input.calendar, row, o, input.wantedStart, input.pointer);
    const landed = ins.placed.find((s) => s.id === o.id);
    // As for the whole row: the dragged piece was joined into its task's first.
    if (!landed) return "none" as const;
    const { train, removed, added } = stretchTrain(base, row, ins, o);
    return {
      sig: `${ins.from}|${ins.to}|${ins.placed.map((s) => `${s.id}@${s.startAt}`).join(",")}`,
      overrides: { trains: new Map([[o.rowId, train]]), removed, added },
      startMs: startOf(landed),
    };
  };

  const onSlotDragStop = useCallback(() => {
    g.current.drag = null;
    g.current.dragSig = "";
    g.current.dragKey = "";
    setOverrides(null);
    setDragPin(null);
    setDropTarget(null);
  }, []);

  const onSlotDrop = useCallback((slotId: string) => {
    const shown = g.current.drag;
    g.current.drag = null;
    const p = shown ? (shown.preview ?? dragPreview(shown.input)) : null;
    setDropTarget(null);
    const dep = d.current;
    const data = dep.data();
    const o = data?.slots.find((s) => s.id === slotId);
    if (!p || p.slotId !== slotId || !data || !o) return;
    const place = {
      slotId,
      toAssigneeId: p.targetAssigneeId,
      startAtIso: iso(p.requestedStartMs),
      pointerAtIso: iso(p.pointerMs),
      rowId: p.targetRowId,
    };
    const withPlaced = (): Slot[] => [...data.slots.filter((s) => s.rowId !== p.targetRowId), ...p.placed];
    if (p.copy) {
      void dep.runner.run(duplicateTo({ place, shown: withPlaced(), snapshotBefore: data, onCopy: dep.select }));
      return;
    }
    if (p.targetAssigneeId === o.assigneeId) {
      const row = rowOfSlot(data, o);
      if (sameSpans(p.placed, row)) return;
      if (isOffline(o)) {
        const refusal = planningEdgeRefusal(d.current.calendar(), row, p.placed, zonedNow(d.current.calendar().zone), dep.edgeFor(o));
        if (refusal) {
          dep.reportError(refusal);
          return;
        }
      }
      void dep.runner.run(rowReplan({ name: "drag", rowIds: [o.rowId], before: row, after: p.placed, estimatedId: o.estimate ? o.id : undefined }));
      return;
    }
    const target = data.assignees.find((a) => a.id === p.targetAssigneeId);
    const from = data.assignees.find((a) => a.id === o.assigneeId);
    const move = (asana?: { taskGid: string; toGid: string; fromGid: string }) =>
      dep.runner.run(moveToPerson({ slot: o, place, shown: slotsAfterMove(data, p), snapshotBefore: data, asana })).then((entries) => {
        if (entries && entries.length > 0 && (p.transfer?.cancelled.length ?? 0) > 0) {
          d.current.notice(
            "Please post a comment in Asana about the reason for changing assignee",
            "The missed piece stays with the previous person as Cancelled.",
          );
        }
        return entries;
      });
    if (o.asanaGid !== "" && !dep.fixture) {
      if (target?.asanaGid && from?.asanaGid) {
        void dep.ask(`Reassign in Asana to ${target.name}?`).then((yes) => {
          if (yes) void move({ taskGid: o.asanaGid, toGid: target.asanaGid, fromGid: from.asanaGid });
        });
        return;
      }
      const who = target?.name || "this person";
      void move().then(() => d.current.reportError(`Moved here only: ${who} isn't linked to Asana, so the task wasn't reassigned.`));
      return;
    }
    void move();
  }, []);

  const onGlueAfter = useCallback((slotId: string) => {
    const slot = find(slotId);
    const data = d.current.data();
    if (!slot || !data) return;
    const row = rowOfSlot(data, slot);
    const res = glueAfter(d.current.calendar(), row, slotId);
    if (!res) return;
    void d.current.runner.run(
      rowReplan({
        name: "glue",
        rowIds: [slot.rowId],
        before: row,
        after: res.row,
        then: async () => {
          if (res.lateTasks.length === 0) return;
          await CommandApi.recordDeadlineIssues(res.lateTasks).catch(() => {});
          d.current.onUpdatesChanged?.();
        },
      }),
    );
  }, []);

  const busy = useCallback(() => {
    const st = g.current;
    return st.rowCopy != null || st.piece != null || st.total != null || st.plain != null || st.drag != null;
  }, []);

  return useMemo(
    () => ({
      overrides,
      dragPin,
      dropTarget,
      resizeEdgeId,
      busy,
      onGestureStart,
      onResize,
      onResizeEdge,
      onGestureEnd,
      onGestureCancel,
      onSlotDragMove,
      onSlotPress,
      onSlotDrop,
      onSlotDragStop,
      onGlueAfter,
    }),
    [overrides, dragPin, dropTarget, resizeEdgeId, busy, onGestureStart, onResize, onResizeEdge, onGestureEnd, onGestureCancel, onSlotDragMove, onSlotPress, onSlotDrop, onSlotDragStop, onGlueAfter],
  );
}
