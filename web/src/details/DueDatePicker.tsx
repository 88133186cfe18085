// The due date of a slot that is not from Asana: a button with the day, and a
// month calendar under (or over) it. Picking a day stores the midnight that
// ends it; "Clear" removes the deadline.

import { AlertTriangle, Calendar } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { DAY_MS, zonedDayStart } from "../clock/zonedClock";
import { useAppZone } from "../timeline/screen/appZoneContext";
import { dayLabel, deadlineDay, deadlineForDay } from "./slotFacts";

const MONTH_NAMES = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];
const WEEKDAYS = ["Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"];
const WIDTH = 252;
const HEIGHT = 300;

const ymd = (day: number) => new Date(day).toISOString().slice(0, 10);

export function DueDatePicker({ deadlineAt, late, onPick }: { deadlineAt: string; late: boolean; onPick: (deadlineAt: string) => void }) {
  const [open, setOpen] = useState(false);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const day = deadlineDay(deadlineAt);
  const colour = day == null ? "var(--qv-9D9FBE)" : late ? "#FFC247" : "var(--qv-FFFFFF)";
  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        title={late ? "Ends after the due date" : "Due date"}
        onClick={() => setOpen((o) => !o)}
        className="flex cursor-pointer items-center gap-2 text-[14px]"
        style={{ color: colour }}
      >
        <Calendar size={16} />
        {day == null ? "Set due date" : dayLabel(day)}
        {late && <AlertTriangle size={14} />}
      </button>
      {open && (
        <CalendarCard
          anchor={buttonRef}
          selected={day}
          onClose={() => setOpen(false)}
          onPick={(v) => {
            setOpen(false);
            onPick(v);
          }}
        />
      )}
    </>
  );
}

function CalendarCard({
  anchor,
  selected,
  onClose,
  onPick,
}: {
  anchor: React.RefObject<HTMLButtonElement | null>;
  selected: number | null;
  onClose: () => void;
  onPick: (deadlineAt: string) => void;
}) {
  const today = zonedDayStart(useAppZone());
  const shown = new Date(selected ?? today);
  const [month, setMonth] = useState({ y: shown.getUTCFullYear(), m: shown.getUTCMonth() });
  const cardRef = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);

  useLayoutEffect(() => {
    const r = anchor.current?.getBoundingClientRect();
    if (!r) return;
    const top = r.bottom + 4 + HEIGHT <= window.innerHeight ? r.bottom + 4 : Math.max(8, r.top - 4 - HEIGHT);
    const left = Math.max(8, Math.min(r.left, window.innerWidth - WIDTH - 8));
    setPos({ left, top: Math.min(top, Math.max(8, window.innerHeight - HEIGHT - 8)) });
  }, [anchor]);

  useEffect(() => {
    const press = (e: MouseEvent) => {
      const t = e.target as Node;
      if (cardRef.current?.contains(t) || anchor.current?.contains(t)) return;
      onClose();
    };
    const key = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.stopPropagation();
      e.preventDefault();
      onClose();
    };
    document.addEventListener("mousedown", press, true);
    window.addEventListener("keydown", key, true);
    return () => {
      document.removeEventListener("mousedown", press, true);
      window.removeEventListener("keydown", key, true);
    };
  }, [anchor, onClose]);

  const first = Date.UTC(month.y, month.m, 1);
  const days = new Date(Date.UTC(month.y, month.m + 1, 0)).getUTCDate();
  const lead = new Date(first).getUTCDay();
  const step = (delta: number) => setMonth(({ y, m }) => ({ y: m + delta < 0 ? y - 1 : m + delta > 11 ? y + 1 : y, m: (m + delta + 12) % 12 }));

  return createPortal(
    <div
      ref={cardRef}
      data-due-calendar=""
      className="fixed rounded-[4px] border border-[var(--qv-border-strong)] bg-[var(--qv-212631)] p-3 font-manrope text-[var(--qv-FFFFFF)]"
      style={{ width: WIDTH, left: pos?.left ?? -9999, top: pos?.top ?? -9999, zIndex: 2147483647 }}
    >
      <div className="mb-2 flex items-center justify-between text-[14px]">
        <button type="button" aria-label="Previous month" className="cursor-pointer px-2" onClick={() => step(-1)}>
          ‹
        </button>
        <span>
          {MONTH_NAMES[month.m]} {month.y}
        </span>
        <button type="button" aria-label="Next month" className="cursor-pointer px-2" onClick={() => step(1)}>
          ›
        </button>
      </div>
      <div className="grid grid-cols-7 gap-1 text-center text-[12px]">
        {WEEKDAYS.map((w) => (
          <span key={w} className="text-[var(--qv-9D9FBE)]">
            {w}
          </span>
        ))}
        {Array.from({ length: lead }, (_, i) => (
          <span key={`b${i}`} />
        ))}
        {Array.from({ length: days }, (_, i) => {
          const d = first + i * DAY_MS;
          const isSel = d === selected;
          const isToday = d === today;
          return (
            <button
              key={d}
              type="button"
              data-day={ymd(d)}
              onClick={() => onPick(deadlineForDay(d))}
              className="h-7 cursor-pointer rounded-[4px]"
              style={{
                background: isSel ? "#00A49D" : undefined,
                fontWeight: isSel ? 700 : undefined,
                color: isSel ? "#FFFFFF" : isToday ? "#00C7BE" : undefined,
                boxShadow: isToday && !isSel ? "inset 0 0 0 1px #00C7BE" : undefined,
              }}
            >
              {i + 1}
            </button>
          );
        })}
      </div>
      <div className="mt-3 flex justify-between text-[14px]">
        <button type="button" className="cursor-pointer text-[#00C7BE]" onClick={() => onPick(deadlineForDay(today))}>
          Today
        </button>
        <button type="button" disabled={selected == null} className="cursor-pointer text-[var(--qv-9D9FBE)] disabled:opacity-40" onClick={() => onPick("")}>
          Clear
        </button>
      </div>
    </div>,
    document.body,
  );
}
