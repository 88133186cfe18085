// The aside beside the timeline that stands in for Asana's own page: a status
// strip on top and an empty body over which the desktop shell lays its native
// web view. The view follows the body, hides whenever the page draws over the
// body, and closes with the pane.

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { CommandApi } from "../transport/commandApi";
import { invokeCommand } from "../transport/invoke";
import type { Slot, SlotStatus, UpdateSlotPatch } from "../transport/records";
import { ConfirmDialog } from "../ui/ConfirmDialog";
import { PANE_WIDTH, asanaPaneStore, useAsanaPane, type AsanaPaneStore } from "./asanaPaneStore";
import { COVER_SELECTOR, ESCAPE_TAKEN_SELECTOR, isCovered, paneRect, type PaneRect } from "./paneGeometry";
import { PaneSession, type PaneShell } from "./paneSession";
import { PaneStrip } from "./PaneStrip";
import { RowClickClose } from "./rowClickClose";

const ignore = () => {};

/** The four pane commands over the shell channel; the pane never surfaces their failures. */
export const shellPane: PaneShell = {
  open: (url, r) => void invokeCommand("asana_pane_open", { url, ...r }).catch(ignore),
  bounds: (r) => void invokeCommand("asana_pane_bounds", { ...r }).catch(ignore),
  visible: (visible) => void invokeCommand("asana_pane_visible", { visible }).catch(ignore),
  close: () => void invokeCommand("asana_pane_close", {}).catch(ignore),
};

const windowClock = {
  setInterval: (run: () => void, ms: number) => window.setInterval(run, ms),
  clearInterval: (handle: unknown) => window.clearInterval(handle as number),
};

const windowTimers = {
  set: (run: () => void, ms: number) => window.setTimeout(run, ms),
  clear: (handle: unknown) => window.clearTimeout(handle as number),
};

export interface AsanaPaneProps {
  /** The snapshot's slot the pane shows, or null. */
  slot: Slot | null;
  onPatch: (slotId: string, patch: UpdateSlotPatch) => void;
  onCheck: (taskGid: string) => void;
  onClosed: () => void;
  /** The summed length of the task's pieces on the slot's row. */
  totalMs?: number;
  /** Absent when the viewer may not delete this slot. */
  onDelete?: (slot: Slot) => Promise<unknown>;
  /** Absent when the viewer is not an admin over the slot's person. */
  adminStatuses?: SlotStatus[];
  onAdminStatus?: (slot: Slot, status: SlotStatus) => void;
  onTaskLength?: (slot: Slot, lengthMs: number) => void;
  /** Zoned now: what tells a slot in the past. */
  now?: () => number;
  store?: AsanaPaneStore;
}

export function AsanaPane(props: AsanaPaneProps) {
  const state = useAsanaPane(props.store);
  if (state.url === null) return null;
  return <OpenPane {...props} url={state.url} title={state.title} width={state.width} />;
}

function OpenPane({
  slot,
  onPatch,
  onCheck,
  onClosed,
  totalMs,
  onDelete,
  adminStatuses,
  onAdminStatus,
  onTaskLength,
  now = Date.now,
  store = asanaPaneStore,
  url,
  title,
  width,
}: AsanaPaneProps & { url: string; title: string; width: number }) {
  const bodyRef = useRef<HTMLDivElement>(null);
  const checkRef = useRef(onCheck);
  checkRef.current = onCheck;
  const [session] = useState(() => new PaneSession(shellPane, windowClock, (gid) => checkRef.current(gid)));
  const [shown, setShown] = useState(false);
  const [note, setNote] = useState<string | null>(null);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [resizing, setResizing] = useState(false);
  const resizingRef = useRef(false);
  resizingRef.current = resizing;
  useEffect(() => setConfirmDelete(false), [slot?.id]);

  const rect = useCallback((): PaneRect | null => {
    const el = bodyRef.current;
    return el ? paneRect(el.getBoundingClientRect()) : null;
  }, []);

  const coverTest = useCallback(() => {
    const el = bodyRef.current;
    if (!el) return;
    const body = el.getBoundingClientRect();
    const drawn = [...document.querySelectorAll(COVER_SELECTOR)].map((e) => e.getBoundingClientRect());
    setShown(session.want({ resizing: resizingRef.current, covered: isCovered(body, drawn) }));
  }, [session]);

  // A resize drag hides the view until it ends.
  useEffect(coverTest, [resizing, coverTest]);

  // A new page is placed before the browser paints.
  useLayoutEffect(() => {
    const r = rect();
    if (!r) return;
    session.show(url, r);
    coverTest();
  }, [url, session, rect, coverTest]);

  // The body moves or changes size: one bounds update per frame.
  useEffect(() => {
    const el = bodyRef.current;
    if (!el) return;
    let frame = 0;
    const schedule = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        const r = rect();
        if (r) session.follow(r);
      });
    };
    const observer = new ResizeObserver(schedule);
    observer.observe(el);
    window.addEventListener("resize", schedule);
    window.addEventListener("scroll", schedule, true);
    return () => {
      cancelAnimationFrame(frame);
      observer.disconnect();
      window.removeEventListener("resize", schedule);
      window.removeEventListener("scroll", schedule, true);
    };
  }, [session, rect]);

  // Anything drawn over the body hides the native view: one test per frame.
  useEffect(() => {
    let frame = 0;
    const schedule = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(coverTest);
    };
    const observer = new MutationObserver(schedule);
    observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ["style", "class"] });
    schedule();
    return () => {
      cancelAnimationFrame(frame);
      observer.disconnect();
    };
  }, [coverTest]);

  // The task is looked up in Asana every 30 seconds while it shows.
  const gid = slot?.asanaGid ? slot.asanaGid : null;
  useEffect(() => {
    session.watch(gid);
    return () => session.watch(null);
  }, [session, gid, url]);

  const close = useCallback(() => {
    setNote(null);
    store.close();
    session.close();
    onClosed();
  }, [store, session, onClosed]);

  // Escape closes the pane unless a popover or a dialog takes it; so does a
  // plain click on an empty spot of a row's track, once it has proved to be
  // no double click.
  const closeRef = useRef(close);
  closeRef.current = close;
  const [rowClose] = useState(() => new RowClickClose(windowTimers, () => closeRef.current()));
  useEffect(() => rowClose.cancel, [rowClose, url]);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || document.querySelector(ESCAPE_TAKEN_SELECTOR)) return;
      close();
    };
    let press: { x: number; y: number } | null = null;
    const onDown = (e: PointerEvent) => {
      press = e.button === 0 ? { x: e.clientX, y: e.clientY } : null;
    };
    const onClick = (e: MouseEvent) => {
      const from = press;
      press = null;
      if (e.detail > 1) return rowClose.repeatClick();
      if (!from) return;
      if (Math.abs(e.clientX - from.x) > 3 || Math.abs(e.clientY - from.y) > 3) return;
      const target = e.target instanceof Element ? e.target : null;
      if (!target?.closest("[data-row-track]") || target.closest("[data-slot-bar]")) return;
      rowClose.trackClick(e.detail);
    };
    window.addEventListener("keydown", onKey);
    window.addEventListener("pointerdown", onDown, true);
    window.addEventListener("click", onClick);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("pointerdown", onDown, true);
      window.removeEventListener("click", onClick);
    };
  }, [close, rowClose]);

  const start = () => {
    if (!slot) return;
    setNote(null);
    onPatch(slot.id, { status: "started" });
    if (slot.asanaGid) CommandApi.asanaComment(slot.asanaGid, "Status: started").catch(() => setNote("Comment not posted to Asana"));
  };

  return (
    <aside
      aria-label="Asana task"
      data-asana-pane=""
      className="relative flex min-h-0 shrink-0 flex-col border-l border-[var(--qv-3D4657)] bg-[var(--qv-181C23)] font-manrope"
      style={{ width }}
    >
      <ResizeHandle width={width} onWidth={store.setWidth} onDrag={setResizing} />
      <div className="flex h-[50px] shrink-0 items-center gap-3 px-3 text-[13px] text-[var(--qv-FFFFFF)]">
        {slot ? (
          <PaneStrip
            slot={slot}
            totalMs={totalMs}
            note={note}
            now={now}
            adminStatuses={adminStatuses}
            onAdminStatus={onAdminStatus}
            onPatch={onPatch}
            onTaskLength={onTaskLength}
            onStart={start}
            onDeletePress={onDelete ? () => setConfirmDelete(true) : undefined}
          />
        ) : (
          <span className="truncate font-semibold">{title || "Asana"}</span>
        )}
      </div>
      <div ref={bodyRef} data-asana-pane-body="" className="flex min-h-0 flex-1 items-center justify-center text-[13px] text-[var(--qv-9D9FBE)]">
        {shown ? null : resizing ? "Resizing…" : "Asana"}
      </div>
      <ConfirmDialog
        open={confirmDelete && slot != null}
        message="Delete this task"
        onCancel={() => setConfirmDelete(false)}
        onYes={() => {
          setConfirmDelete(false);
          if (slot && onDelete) void onDelete(slot).finally(close);
        }}
      />
    </aside>
  );
}

/**
 * The separator on the pane's left edge: dragging left widens the pane, a
 * double-click gives the default width back.
 */
function ResizeHandle({ width, onWidth, onDrag }: { width: number; onWidth: (w: number) => void; onDrag: (on: boolean) => void }) {
  const down = (e: React.PointerEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const fromX = e.clientX;
    const fromWidth = width;
    onDrag(true);
    const move = (ev: PointerEvent) => onWidth(fromWidth + (fromX - ev.clientX));
    const up = () => {
      onDrag(false);
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", up);
  };
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-valuemin={PANE_WIDTH.min}
      aria-valuemax={PANE_WIDTH.max}
      aria-valuenow={width}
      title="Drag to resize · double-click: default width"
      onPointerDown={down}
      onDoubleClick={() => onWidth(PANE_WIDTH.default)}
      className="absolute inset-y-0 left-[-3px] z-[3] w-[6px] cursor-col-resize"
    />
  );
}
