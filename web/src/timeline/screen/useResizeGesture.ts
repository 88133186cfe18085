// Resizing by a bar's handles: a piece, a task's total length (gliding the
// view across days off), an Offline edge, or a plain slot. Each move shows
// its preview at once; the release queues one edit, a cancel puts the row back.

import { useCallback, useMemo, useRef, useState } from "react";
import { zonedNow } from "../../clock/zonedClock";
import type { Slot } from "../../transport/records";
import { estimatedPiece, rowReplan, rowUpdate } from "../edits/editActions";
import { copySlots } from "../edits/snapshotEdits";
import { DAY_MS, QUANTUM_MS } from "../layout/constants";
import { moveOfflineEdge } from "../layout/offline";
import { resizePiece, resizeSlot } from "../layout/resize";
import { isMovable, snapDuration, startOf, taskIdOf } from "../layout/slotPredicates";
import { segmentPosition, setTaskTotal, taskSegments } from "../layout/taskLength";
import type { Span } from "../layout/span";
import { sameLayout, sameSpans } from "../gestures/rowCompare";
import { easeOutCubic } from "../view/viewMath";
import type { Edge } from "./SlotBarContext";
import type { GestureKit } from "./gestureKit";
import { slotEnd } from "../../transport/records";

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

interface ResizeState {
  rowCopy: Slot[] | null;
  piece: PieceRecord | null;
  total: TotalRecord | null;
  plain: { slotId: string; wanted: number } | null;
  edge: { slotId: string; edge: Edge; moment: number } | null;
}

const emptyState = (): ResizeState => ({ rowCopy: null, piece: null, total: null, plain: null, edge: null });
const GLIDE_MS = 700;
const GLIDE_THRESHOLD_PX = 24;

export interface ResizeGesture {
  /** The piece whose right handle stays shown during a task-length resize. */
  resizeEdgeId: string | null;
  busy: () => boolean;
  onGestureStart: (slotId: string) => void;
  onResize: (slotId: string, wanted: number, clientX: number, startX: number) => void;
  onResizeEdge: (slotId: string, edge: Edge, moment: number) => string | null;
  onGestureEnd: () => void;
  onGestureCancel: () => void;
}

export function useResizeGesture(kit: GestureKit): ResizeGesture {
  const { deps: d, find, currentRow, timeAtClientX, snap, showRow } = kit;
  const g = useRef<ResizeState>(emptyState());
  const [resizeEdgeId, setResizeEdgeId] = useState<string | null>(null);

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
        const startAt = timeAtClientX(startX) ?? slotEnd(slot);
        const end = slotEnd(slot);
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
    kit.setOverrides(null);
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

  const busy = useCallback(() => {
    const st = g.current;
    return st.rowCopy != null || st.piece != null || st.total != null || st.plain != null;
  }, []);

  return useMemo(
    () => ({ resizeEdgeId, busy, onGestureStart, onResize, onResizeEdge, onGestureEnd, onGestureCancel }),
    [resizeEdgeId, busy, onGestureStart, onResize, onResizeEdge, onGestureEnd, onGestureCancel],
  );
}
