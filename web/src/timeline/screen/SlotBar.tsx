// One slot on a row: its label, status badge and marks. Gestures come later.

import { memo, useState } from "react";
import type { Slot } from "../../transport/records";
import { badgeStyle, barStyle, colourFamily, glowShadow, isLate, slotLabel } from "../../theme/statusStyle";
import { isActiveStatus, isPast, msToPx, taskIdOf } from "../layout/slotPredicates";
import { useSlotBarShared } from "./SlotBarContext";

export interface SlotBarProps {
  slot: Slot;
  pxPerDay: number;
  selected: boolean;
  creationGlowIntensity?: number;
  hideLabel?: boolean;
  joins?: { left: boolean; right: boolean };
  missedDays?: string[];
  onSelect?: (slot: Slot, rect: DOMRect) => void;
}

export const isGhostId = (id: string) => id.endsWith("#ghost");

function LateMark() {
  return (
    <svg width="14" height="14" viewBox="0 0 14 14" role="img" aria-label="Ends after its due date" className="shrink-0">
      <title>Ends after its due date</title>
      <circle cx="7" cy="7" r="6" fill="none" stroke="#FF4D4F" strokeWidth="1.5" />
      <path d="M7 3.8v4M7 10v.2" stroke="#FF4D4F" strokeWidth="1.5" strokeLinecap="round" />
    </svg>
  );
}

function LockMark() {
  return (
    <svg width="14" height="14" viewBox="0 0 14 14" role="img" aria-label="Locked" className="shrink-0">
      <rect x="2.5" y="6" width="9" height="6.5" rx="1.5" fill="none" stroke="var(--qv-9D9FBE)" strokeWidth="1.3" />
      <path d="M4.5 6V4.5a2.5 2.5 0 0 1 5 0V6" fill="none" stroke="var(--qv-9D9FBE)" strokeWidth="1.3" />
    </svg>
  );
}

export const SlotBar = memo(function SlotBar({
  slot,
  pxPerDay,
  selected,
  creationGlowIntensity = 0,
  hideLabel = false,
  joins,
  missedDays,
  onSelect,
}: SlotBarProps) {
  const shared = useSlotBarShared();
  const [hovered, setHovered] = useState(false);
  const offline = slot.delta !== "";
  const ghost = isGhostId(slot.id);
  const task = taskIdOf(slot);
  const parts = shared.partCounts.get(task) ?? 1;

  const dimmed =
    !ghost &&
    ((shared.group != null && (shared.partCounts.get(shared.group) ?? 1) >= 2 && shared.group !== task) ||
      (shared.searchGroups != null && !shared.searchGroups.has(task)) ||
      (shared.spotlightGroup != null && shared.spotlightGroup !== task));
  const hoverLook =
    hovered ||
    (slot.asanaGid !== "" && shared.gid === slot.asanaGid) ||
    (parts >= 2 && shared.group === task) ||
    shared.spotlightGroup === task;
  const open = !ghost && shared.openGroup === task;
  const late = isActiveStatus(slot.status) && (isLate(slot) || shared.lateGroups.has(task));
  const family = colourFamily(slot, late);
  const style = barStyle(family, hoverLook || selected || open);
  if (joins?.left) Object.assign(style, { borderLeft: "none", borderTopLeftRadius: 0, borderBottomLeftRadius: 0 });
  if (joins?.right) Object.assign(style, { borderRight: "none", borderTopRightRadius: 0, borderBottomRightRadius: 0 });
  const past = isPast(slot);
  const cursor = offline ? (slot.delta === "lunch" ? "grab" : "default") : slot.locked || past ? "pointer" : "grab";

  const label = offline
    ? hideLabel
      ? ""
      : "Offline"
    : slot.status === "reserved"
      ? slot.title.trim() || "Free description"
      : slot.title;

  return (
    <div
      data-slot-bar=""
      data-slot-id={slot.id}
      style={{
        width: Math.max(msToPx(slot.durationMs, pxPerDay), 1),
        opacity: dimmed ? 0.3 : 1,
        transition: "box-shadow 120ms ease-out, opacity 120ms ease-out",
        boxShadow: glowShadow(creationGlowIntensity),
        pointerEvents: ghost ? "none" : undefined,
        borderRadius: 99,
        outline: open ? "1px solid var(--qv-cap-pending-hover)" : undefined,
        outlineOffset: open ? 4 : undefined,
        zIndex: open ? 2 : undefined,
        position: "relative",
      }}
      onPointerEnter={() => {
        setHovered(true);
        if (slot.asanaGid) shared.setGid(slot.asanaGid);
        shared.setGroup(task);
      }}
      onPointerLeave={() => {
        setHovered(false);
        if (slot.asanaGid && shared.gid === slot.asanaGid) shared.setGid(null);
        if (shared.group === task) shared.setGroup(null);
      }}
      onClick={(e) => {
        if (!offline) onSelect?.(slot, e.currentTarget.getBoundingClientRect());
      }}
    >
      <div className="flex min-w-0 items-center font-manrope box-border" style={{ ...style, cursor }}>
        {late && <LateMark />}
        {slot.locked && <LockMark />}
        <span
          className="min-w-0 flex-1 truncate text-[16px] leading-5 font-normal"
          style={{ color: offline ? "var(--qv-cap-delta-text)" : "var(--qv-FFFFFF)" }}
        >
          {label}
        </span>
        {!offline && <span style={badgeStyle(family)}>{slotLabel(slot)}</span>}
        {missedDays && missedDays.length > 0 && (
          <span style={badgeStyle("late")} title={`Overdue: missed on ${missedDays.join(", ")}`}>
            Missed ×{missedDays.length}
          </span>
        )}
      </div>
    </div>
  );
});
