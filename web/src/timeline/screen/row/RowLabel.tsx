// A person's label column: avatar with the zone's flag, name, local clock
// and role, the tree toggle of a lead, and the press that focuses the
// person (or, moved, drags them). Kept apart so that a zoom or pan does not
// redraw it.

import { memo, useRef } from "react";
import type { Assignee } from "../../../transport/records";
import { PersonAvatar } from "../../../ui/PersonAvatar";
import { PersonMenuSlot } from "../../../people/PersonMenuSlot";
import type { TreePlace } from "../../view/rowIndex";
import { LocalClock } from "../LocalClock";
import { LocalTimeBadge } from "../LocalTimeBadge";
import { TreeToggle } from "../TreeToggle";

const INTERACTIVE = 'button, a, input, textarea, select, [role="menu"], [role="menuitem"]';

/** How far a press may travel and still count as a click that focuses the person. */
const CLICK_TRAVEL_PX = 4;

/** Left padding of the label column: 20 px plus 16 per level inside a department. */
export const indentOf = (depth: number) => (depth > 0 ? 20 + 16 * (depth - 1) : 16);

export const RowLabel = memo(function RowLabel({
  assignee: a,
  focused,
  tree,
  onFocusToggle,
  onToggleBranch,
  onPress,
}: {
  assignee: Assignee;
  focused: boolean;
  tree: TreePlace;
  onFocusToggle: (personId: string) => void;
  onToggleBranch?: (personId: string) => void;
  onPress?: (personId: string, press: PointerEvent) => void;
}) {
  const press = useRef<{ x: number; y: number } | null>(null);
  return (
    <div
      data-row-drag=""
      className="relative flex shrink-0 select-none items-start gap-3 bg-[var(--qv-181C23)] pr-4 pt-5 font-manrope"
      style={{ width: "var(--timeline-label-w, 312px)", paddingLeft: indentOf(tree.depth) }}
      onPointerDown={(e) => {
        const onControl = (e.target as Element).closest(INTERACTIVE) != null;
        press.current = onControl ? null : { x: e.clientX, y: e.clientY };
        if (!onControl) onPress?.(a.id, e.nativeEvent);
      }}
      onClick={(e) => {
        const p = press.current;
        if (p && Math.hypot(e.clientX - p.x, e.clientY - p.y) <= CLICK_TRAVEL_PX) onFocusToggle(a.id);
      }}
    >
      {focused && <div className="absolute inset-y-0 left-0 w-1 bg-[#00A49D]" />}
      {tree.depth > 0 && (
        <div className="-mr-1 flex h-10 w-4 shrink-0 items-center">
          {tree.hasReports && onToggleBranch && (
            <TreeToggle open={!tree.collapsed} label={a.name} onToggle={() => onToggleBranch(a.id)} />
          )}
        </div>
      )}
      <div className="relative shrink-0">
        <PersonAvatar name={a.name} src={a.avatarUrl || undefined} color={a.avatarColor} size="lg" />
        <LocalTimeBadge zone={a.timeZone.trim()} />
      </div>
      <div className="flex min-w-0 flex-col">
        <div className="flex min-w-0 items-baseline gap-1 text-[16px] leading-6 text-[var(--qv-FFFFFF)]">
          <span className="truncate">{a.name}</span>
          <LocalClock zone={a.timeZone} />
          {tree.noLead && (
            <span
              data-no-lead=""
              role="img"
              aria-label="No team lead"
              title="No team lead — choose one in the menu: Move to"
              className="h-2 w-2 shrink-0 self-center rounded-full bg-[#FFC247]"
            />
          )}
        </div>
        {a.role.trim() !== "" && (
          <div data-row-subtitle="" className="truncate text-[14px] leading-5 text-[var(--qv-9D9FBE)]">
            {a.role.trim()}
          </div>
        )}
      </div>
      <PersonMenuSlot assignee={a} />
    </div>
  );
});
