// The Asana pane's status strip: the slot's status (a menu when it may be
// changed here), the task's length (a menu of lengths, or a tip for the
// past), a note, and on the right Start, Delete and the lock.

import { Hourglass, Lock, LockOpen, Trash2 } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { isPast } from "../timeline/layout/slotPredicates";
import type { Slot, SlotStatus, UpdateSlotPatch } from "../transport/records";
import { STATUS_DISPLAY, slotLabel } from "../theme/statusStyle";
import { LENGTH_CHOICES_MIN, PANE_DOT_COLOURS, lengthLabel, patchedDuration } from "./paneTexts";

const MINUTE = 60_000;

export interface PaneStripProps {
  slot: Slot;
  totalMs?: number;
  note: string | null;
  now: () => number;
  adminStatuses?: SlotStatus[];
  onAdminStatus?: (slot: Slot, status: SlotStatus) => void;
  onPatch: (slotId: string, patch: UpdateSlotPatch) => void;
  onTaskLength?: (slot: Slot, lengthMs: number) => void;
  onStart: () => void;
  onDeletePress?: () => void;
}

function Dot({ status, size }: { status: SlotStatus; size: number }) {
  return <span aria-hidden className="shrink-0 rounded-full" style={{ width: size, height: size, background: PANE_DOT_COLOURS[status] }} />;
}

/** Closes on Escape (which it keeps from the pane) and on a press outside `keep`. */
function useDismiss(open: boolean, close: () => void, keep: () => (Element | null)[]) {
  const closeRef = useRef(close);
  closeRef.current = close;
  const keepRef = useRef(keep);
  keepRef.current = keep;
  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.stopPropagation();
      closeRef.current();
    };
    const onDown = (e: PointerEvent) => {
      const target = e.target instanceof Node ? e.target : null;
      if (keepRef.current().some((el) => el && target && el.contains(target))) return;
      closeRef.current();
    };
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("pointerdown", onDown, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("pointerdown", onDown, true);
    };
  }, [open]);
}

function Menu({ children, label }: { children: ReactNode; label: string }) {
  return (
    <div
      role="menu"
      aria-label={label}
      className="absolute left-0 top-full z-10 mt-1 max-h-[320px] min-w-[160px] overflow-y-auto rounded-[4px] border border-[var(--qv-3D4657)] bg-[var(--qv-212631)] py-1 shadow-lg"
    >
      {children}
    </div>
  );
}

function StatusControl({ slot, adminStatuses, onAdminStatus, onPatch }: Pick<PaneStripProps, "slot" | "adminStatuses" | "onAdminStatus" | "onPatch">) {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  useDismiss(open, () => setOpen(false), () => [button.current, menu.current, ...document.querySelectorAll("[data-options-menu]")]);
  useEffect(() => setOpen(false), [slot.id]);
  const admin = (adminStatuses?.length ?? 0) > 0;
  const face = (
    <>
      <Dot status={slot.status} size={16} />
      <span data-pane-status="">{slotLabel(slot)}</span>
    </>
  );
  if (!admin && slot.status !== "return") {
    return (
      <span className="flex items-center gap-2" title="Set by Asana: done when the task is passed on, unassigned or closed">
        {face}
      </span>
    );
  }
  const offered: SlotStatus[] = admin ? adminStatuses! : ["pending"];
  return (
    <div ref={menu} className="relative">
      <button ref={button} type="button" title="Change status" aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen((o) => !o)} className="flex cursor-pointer items-center gap-2">
        {face}
      </button>
      {open && (
        <Menu label="Change status">
          {offered.map((s) => (
            <button
              key={s}
              type="button"
              role="menuitem"
              className="flex w-full cursor-pointer items-center gap-2 px-3 py-[6px] text-left hover:bg-[var(--qv-2A303E)]"
              onClick={() => {
                setOpen(false);
                if (admin && onAdminStatus) onAdminStatus(slot, s);
                else onPatch(slot.id, { status: s });
              }}
            >
              <Dot status={s} size={12} />
              {STATUS_DISPLAY[s].name}
            </button>
          ))}
        </Menu>
      )}
    </div>
  );
}

type TipPhase = "off" | "on" | "fading";

function LengthControl({ slot, totalMs, now, onPatch, onTaskLength }: Pick<PaneStripProps, "slot" | "totalMs" | "now" | "onPatch" | "onTaskLength">) {
  const [open, setOpen] = useState(false);
  const [tip, setTip] = useState<TipPhase>("off");
  const timers = useRef<number[]>([]);
  const box = useRef<HTMLDivElement>(null);
  useDismiss(open, () => setOpen(false), () => [box.current]);
  useEffect(() => setOpen(false), [slot.id]);
  useEffect(() => () => timers.current.forEach((t) => window.clearTimeout(t)), []);

  const current = totalMs ?? slot.durationMs;
  const label = lengthLabel(current);
  const editable = slot.status === "pending" || slot.status === "return" || slot.status === "started";
  if (!editable) {
    return (
      <span title="Duration" className="flex items-center gap-1 text-[var(--qv-9D9FBE)]">
        <Hourglass aria-hidden size={14} />
        {label}
      </span>
    );
  }
  const press = () => {
    if (isPast(slot, now())) {
      setOpen(false);
      timers.current.forEach((t) => window.clearTimeout(t));
      setTip("on");
      timers.current = [window.setTimeout(() => setTip("fading"), 1_600), window.setTimeout(() => setTip("off"), 2_000)];
      return;
    }
    setOpen((o) => !o);
  };
  const currentMin = Math.round(current / MINUTE);
  return (
    <div ref={box} className="relative">
      <button type="button" title="Change duration" aria-haspopup="menu" aria-expanded={open} onClick={press} className="flex cursor-pointer items-center gap-1 text-[var(--qv-9D9FBE)]">
        <Hourglass aria-hidden size={14} />
        {label}
      </button>
      {tip !== "off" && (
        <div
          role="tooltip"
          className="absolute left-0 top-full z-10 mt-1 whitespace-nowrap rounded-[4px] bg-[var(--qv-212631)] px-2 py-1 text-[12px] text-[var(--qv-FFFFFF)]"
          style={{ opacity: tip === "fading" ? 0 : 1, transition: "opacity 400ms" }}
        >
          You can't change the past
        </div>
      )}
      {open && (
        <Menu label="Change duration">
          {LENGTH_CHOICES_MIN.map((m) => {
            const chosen = m === currentMin;
            return (
              <button
                key={m}
                type="button"
                role="menuitemradio"
                aria-checked={chosen}
                className="block w-full cursor-pointer px-3 py-[6px] text-left hover:bg-[var(--qv-2A303E)]"
                style={chosen ? { fontWeight: 700, color: "#00A49D" } : undefined}
                onClick={() => {
                  setOpen(false);
                  if (chosen) return;
                  if (onTaskLength) onTaskLength(slot, m * MINUTE);
                  else onPatch(slot.id, { durationMs: patchedDuration(slot.durationMs, current, m * MINUTE) });
                }}
              >
                {lengthLabel(m * MINUTE)}
              </button>
            );
          })}
        </Menu>
      )}
    </div>
  );
}

export function PaneStrip(props: PaneStripProps) {
  const { slot, note, onStart, onDeletePress, onPatch } = props;
  const startable = slot.status === "pending" || slot.status === "return";
  const lockLabel = slot.locked ? "Unlock slot" : "Lock slot";
  return (
    <>
      <StatusControl slot={slot} adminStatuses={props.adminStatuses} onAdminStatus={props.onAdminStatus} onPatch={onPatch} />
      <LengthControl slot={slot} totalMs={props.totalMs} now={props.now} onPatch={onPatch} onTaskLength={props.onTaskLength} />
      {note && <span className="min-w-0 truncate text-[12px] text-[#FFC247]">{note}</span>}
      <span className="flex-1" />
      {startable ? (
        <button type="button" onClick={onStart} className="h-8 cursor-pointer rounded-[4px] bg-[#00A49D] px-3 font-semibold text-[var(--qv-FFFFFF)]">
          Start
        </button>
      ) : (
        <span aria-hidden className="h-6 w-px bg-[var(--qv-3D4657)]" />
      )}
      {onDeletePress && (
        <button type="button" aria-label="Delete" title="Delete" onClick={onDeletePress} className="h-8 w-8 cursor-pointer rounded-[4px] text-[var(--qv-9D9FBE)] hover:text-[var(--qv-FFFFFF)]">
          <Trash2 aria-hidden size={16} className="m-auto" />
        </button>
      )}
      {slot.status === "done" ? (
        <button type="button" disabled aria-label="Done slots stay fixed" title="Done slots stay fixed" className="h-8 w-8 opacity-60">
          <Lock aria-hidden size={16} className="m-auto" />
        </button>
      ) : (
        <button type="button" aria-label={lockLabel} title={lockLabel} onClick={() => onPatch(slot.id, { locked: !slot.locked })} className="h-8 w-8 cursor-pointer">
          {slot.locked ? <Lock aria-hidden size={16} className="m-auto" /> : <LockOpen aria-hidden size={16} className="m-auto" />}
        </button>
      )}
    </>
  );
}
