// Dragging a bar (Alt: a copy) within its row or onto another person: each
// move lays out the target row (over its own row only the stretch it
// changes) and pins the bar where it would land; the drop queues the move or
// the copy, with the two Asana questions of a move to another person.

import { useCallback, useMemo, useRef, useState } from "react";
import { zonedNow } from "../../clock/zonedClock";
import type { Slot } from "../../transport/records";
import { duplicateTo, moveToPerson, rowReplan } from "../edits/editActions";
import { rowOfSlot } from "../edits/snapshotEdits";
import { DAY_MS, PAST_MESSAGE } from "../layout/constants";
import { planningEdgeRefusal } from "../layout/offline";
import { beforeToday, isOffline, msToPx, startOf } from "../layout/slotPredicates";
import type { Calendar } from "../layout/calendar";
import { dragPreview, previewRows, previewSignature, slotsAfterMove, type DragInput, type DragPreview } from "../gestures/dragPreview";
import { insertInStretch, stretchRow, stretchTrain, type StretchRow } from "../gestures/stretchInsert";
import { sameSpans } from "../gestures/rowCompare";
import { slotsUnderKey, type TimelineIndex, type TrainIndex } from "../view/rowIndex";
import { timeAt } from "../view/viewMath";
import type { GestureKit } from "./gestureKit";
import { zoned, zonedText } from "../../transport/times";

interface DragState {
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

const iso = (ms: number) => zonedText(zoned(Math.round(ms)));

export interface BarDragGesture {
  dragPin: { slotId: string; assigneeId: string; x: number; y: number } | null;
  dropTarget: string | null;
  busy: () => boolean;
  onSlotDragMove: (slotId: string, clientX: number, clientY: number, left: number, copy: boolean) => void;
  /** A press on a bar that may start a drag. */
  onSlotPress: (slotId: string) => void;
  onSlotDrop: (slotId: string) => void;
  onSlotDragStop: () => void;
}

export function useBarDragGesture(kit: GestureKit): BarDragGesture {
  const { deps: d, find, setOverrides, showRows } = kit;
  const g = useRef<DragState>({ drag: null, stretch: null, dragSig: "", dragKey: "" });
  const [dragPin, setDragPin] = useState<BarDragGesture["dragPin"]>(null);
  const [dropTarget, setDropTarget] = useState<string | null>(null);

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
    const at = (x: number) => timeAt(v, x - track.left);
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
    // Work is never laid before today, by a move or a copy; the back end refuses it too.
    if (beforeToday(p.requestedStartMs, zonedNow(d.current.calendar().zone))) {
      dep.reportError(PAST_MESSAGE);
      return;
    }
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

  const busy = useCallback(() => g.current.drag != null, []);

  return useMemo(
    () => ({ dragPin, dropTarget, busy, onSlotDragMove, onSlotPress, onSlotDrop, onSlotDragStop }),
    [dragPin, dropTarget, busy, onSlotDragMove, onSlotPress, onSlotDrop, onSlotDragStop],
  );
}
