// One person: the label column and one 80 px sub-row per row of theirs.

import { memo, useMemo, useRef } from "react";
import type { Slot, TeamHolidays } from "../../transport/records";
import { PersonAvatar } from "../../ui/PersonAvatar";
import { dayOffSpans, isTeamHoliday, holidayTitle } from "../axis/holidays";
import { dayStartOf } from "../layout/calendar";
import { DAY_MS } from "../layout/constants";
import { msToPx, startOf } from "../layout/slotPredicates";
import { ROW_HEIGHT, slotsInWindow, type PersonBlock, type TrainIndex } from "../view/rowIndex";
import type { DrawWindow } from "../view/viewMath";
import { LocalClock } from "./LocalClock";
import { missedDaysOf } from "./missedDays";
import { SlotBar } from "./SlotBar";

export interface AssigneeRowProps {
  block: PersonBlock;
  pxPerDay: number;
  window: DrawWindow;
  holidays: TeamHolidays;
  weekendsCount: boolean;
  /** More than a week in view: holidays are drawn flat. */
  plainHolidays: boolean;
  selectedId: string | null;
  dimmed: boolean;
  focused: boolean;
  onFocusToggle: (personId: string) => void;
  onSelect: (slot: Slot, rect: DOMRect) => void;
}

const INTERACTIVE = 'button, a, input, textarea, select, [role="menu"], [role="menuitem"]';

export const AssigneeRow = memo(function AssigneeRow(props: AssigneeRowProps) {
  const { block, focused, dimmed } = props;
  const a = block.assignee;
  const press = useRef<{ x: number; y: number } | null>(null);
  return (
    <div
      data-assignee-row={a.id}
      data-dimmed={dimmed ? "" : undefined}
      data-focused={focused ? "" : undefined}
      className="flex"
      style={{
        height: block.height,
        opacity: dimmed ? 0.3 : 1,
        transition: "opacity 150ms ease-out",
        boxShadow: focused ? "inset 0 1px 0 var(--qv-grid-day), inset 0 -1px 0 var(--qv-grid-day)" : undefined,
      }}
    >
      <div
        data-row-drag=""
        className="relative flex shrink-0 items-start gap-3 bg-[var(--qv-181C23)] px-4 pt-5 font-manrope"
        style={{ width: "var(--timeline-label-w, 312px)" }}
        onPointerDown={(e) => {
          press.current = (e.target as Element).closest(INTERACTIVE) ? null : { x: e.clientX, y: e.clientY };
        }}
        onClick={(e) => {
          const p = press.current;
          if (p && Math.hypot(e.clientX - p.x, e.clientY - p.y) <= 4) props.onFocusToggle(a.id);
        }}
      >
        {focused && <div className="absolute inset-y-0 left-0 w-1 bg-[#00A49D]" />}
        <PersonAvatar name={a.name} src={a.avatarUrl || undefined} color={a.avatarColor} size="lg" />
        <div className="flex min-w-0 flex-col">
          <div className="flex min-w-0 items-baseline gap-1 text-[16px] leading-6 text-[var(--qv-FFFFFF)]">
            <span className="truncate">{a.name}</span>
            <LocalClock zone={a.timeZone} />
          </div>
          {a.role.trim() !== "" && (
            <div data-row-subtitle="" className="truncate text-[14px] leading-5 text-[var(--qv-9D9FBE)]">
              {a.role.trim()}
            </div>
          )}
        </div>
      </div>
      <div data-row-track="" className="relative min-w-0 flex-1 overflow-hidden">
        {block.trains.map((train, i) => (
          <Train key={train.id} train={train} personId={a.id} first={i === 0} {...props} />
        ))}
      </div>
    </div>
  );
});

function Train({
  train,
  personId,
  first,
  pxPerDay,
  window: win,
  holidays,
  weekendsCount,
  plainHolidays,
  selectedId,
  onSelect,
}: AssigneeRowProps & { train: TrainIndex; personId: string; first: boolean }) {
  const always = useMemo(() => new Set(selectedId ? [selectedId] : []), [selectedId]);
  const slots = useMemo(() => slotsInWindow(train, win.from, win.to, always), [train, win.from, win.to, always]);
  const shading = usePersonShading(personId, win, pxPerDay, holidays, weekendsCount, plainHolidays);
  return (
    <div
      className="relative border-b border-[var(--qv-grid-day)]"
      style={{ height: ROW_HEIGHT, borderTop: first ? undefined : "1px solid var(--qv-313949)" }}
    >
      <div className="absolute inset-y-0 left-0" style={{ transform: "translateX(var(--tl-pan))", width: 0 }}>
        {shading.map((s) => (
          <div
            key={s.key}
            title={s.title}
            className="absolute inset-y-0"
            style={{ left: s.left, width: s.width, ...s.look }}
          />
        ))}
        {slots.map((slot) => (
          <div
            key={slot.id}
            className="absolute top-1/2 -translate-y-1/2"
            style={{ left: msToPx(startOf(slot) - win.base, pxPerDay), transition: "opacity 120ms ease-out" }}
          >
            <SlotBar
              slot={slot}
              pxPerDay={pxPerDay}
              selected={slot.id === selectedId}
              missedDays={missedDaysOf(slot, train.slots)}
              onSelect={onSelect}
            />
          </div>
        ))}
      </div>
    </div>
  );
}

export interface ShadeBox {
  key: string;
  left: number;
  width: number;
  title: string;
  look: React.CSSProperties;
}

export function shadeLook(kind: "weekend" | "holiday", plain: boolean): React.CSSProperties {
  if (kind === "weekend") return { background: "var(--qv-cap-delta-fill)" };
  if (plain) return { background: "var(--qv-0F1217)" };
  return {
    backgroundImage: "url(/brand/holiday-bg.jpg)",
    backgroundSize: "cover",
    backgroundPosition: "center",
    backgroundAttachment: "fixed",
    opacity: "var(--qv-day-off-opacity)" as unknown as number,
    backgroundColor: "var(--qv-0F1217)",
  };
}

/** Weekends and holidays of the window, moved to the person's working days. */
function usePersonShading(
  personId: string | null,
  win: DrawWindow,
  pxPerDay: number,
  holidays: TeamHolidays,
  weekendsCount: boolean,
  plain: boolean,
): ShadeBox[] {
  return useMemo(() => {
    if (pxPerDay < 2) return [];
    const spans = dayOffSpans(win.from, win.to, (d) => holidayTitle(holidays, d), weekendsCount);
    const out: ShadeBox[] = [];
    for (const s of spans) {
      if (personId && s.kind === "holiday" && !isTeamHoliday(holidays, personId, s.startMs)) continue;
      const s1 = personId ? dayStartOf(personId, s.startMs) : s.startMs;
      const s2 = personId ? dayStartOf(personId, s.endMs) : s.endMs;
      out.push({
        key: `${s.kind}${s.startMs}`,
        left: msToPx(s1 - win.base, pxPerDay),
        width: Math.max(0, ((s2 - s1) / DAY_MS) * pxPerDay),
        title: s.title,
        look: shadeLook(s.kind, plain),
      });
    }
    return out;
  }, [personId, win.from, win.to, win.base, pxPerDay, holidays, weekendsCount, plain]);
}

export { usePersonShading };
