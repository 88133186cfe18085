// One person: the label column and one 80 px sub-row per row of theirs.
// Each sub-row (row/SubRow.tsx) follows a press on one of its bars as a
// drag (Alt: a copy), and has a gap adder that proposes a new slot in an
// empty stretch.

import { memo, useMemo } from "react";
import type { TeamHolidays } from "../../transport/records";
import type { Calendar } from "../layout/calendar";
import type { PersonBlock } from "../view/rowIndex";
import type { DrawWindow } from "../view/viewMath";
import { RowLaidContext } from "./trackGeometry";
import { RowLabel } from "./row/RowLabel";
import type { RowActions } from "./row/rowActions";
import { SubRow } from "./row/SubRow";
import type { TimeSpan } from "./relayPlan";

export type { RowActions } from "./row/rowActions";
export { hasFixedPicture, shadeLook, type ShadeBox } from "./row/shading";
export { ShadingLayer } from "./row/ShadingLayer";
export { usePersonShading } from "./row/usePersonShading";

export interface AssigneeRowProps {
  actions: RowActions;
  /** The calendar the row is laid with: its person's day starts move the shading. */
  calendar: Calendar;
  block: PersonBlock;
  pxPerDay: number;
  snapMs: number;
  window: DrawWindow;
  holidays: TeamHolidays;
  weekendsCount: boolean;
  /** More than a week in view: holidays are drawn flat. */
  plainHolidays: boolean;
  selectedId: string | null;
  dimmed: boolean;
  focused: boolean;
  /** Drawn ahead of its bars and shading, which come in a later slice (see useRowRelay). */
  barsPending?: boolean;
  /** Only the bars meeting this span are mounted yet; the window's others come in later slices. */
  reach?: TimeSpan;
  dragPin?: { slotId: string; x: number; y: number } | null;
  dropTarget?: boolean;
  creationGlow?: { slotId: string; intensity: number } | null;
}

export const AssigneeRow = memo(function AssigneeRow(props: AssigneeRowProps) {
  const { block, focused, dimmed, dropTarget = false } = props;
  const a = block.assignee;
  // The layout this row is drawn at: its layers are placed from it.
  const laid = useMemo(() => ({ base: props.window.base, pxPerDay: props.pxPerDay }), [props.window.base, props.pxPerDay]);
  return (
    <RowLaidContext.Provider value={laid}>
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
        <RowLabel
          assignee={a}
          focused={focused}
          tree={block.tree}
          onFocusToggle={props.actions.focusToggle}
          onToggleBranch={props.actions.toggleBranch}
          onPress={props.actions.personPress}
        />
        <div
          data-row-track=""
          className="relative min-w-0 flex-1"
          // Clipped across (as the clip path draws it): the moved and stretched
          // layers then never widen what the rows' scroller holds, which would
          // make it paint all its rows again on every frame of a pan or zoom.
          // Open up and down, so that a dragged bar can leave the row: each
          // sub-row shuts itself to its height but while it is dragged from
          // (see SubRow), which paints that one sub-row again as a drag starts.
          style={{ clipPath: "inset(-200vh 0 -200vh 0)", overflowX: "clip" }}
        >
          {block.trains.map((train, i) => (
            <SubRow key={train.id} train={train} personId={a.id} first={i === 0} {...props} />
          ))}
          {dropTarget && (
            <div
              className="pointer-events-none absolute inset-0 z-[4]"
              style={{ background: "rgba(0,164,157,0.08)", boxShadow: "inset 0 0 0 1px rgba(0,199,190,0.6)" }}
            />
          )}
        </div>
      </div>
    </RowLaidContext.Provider>
  );
});
