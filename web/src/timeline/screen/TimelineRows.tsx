// The people's rows in the scroll window (with a little overscan) and the
// area below the last row, which keeps the label column's lines and the
// track's shading.

import { memo, useCallback, useSyncExternalStore, type ReactNode } from "react";
import type { TeamHolidays } from "../../transport/records";
import type { Calendar } from "../layout/calendar";
import { departmentDropId } from "../../people/personDrop";
import {
  blockWithTrains,
  departmentsInRange,
  peopleInRange,
  ROW_HEIGHT,
  slotsInWindow,
  type DepartmentBlock,
  type TimelineIndex,
  type TrainIndex,
} from "../view/rowIndex";
import type { DrawWindow } from "../view/viewMath";
import { AssigneeRow, ShadingLayer, type RowActions, type ShadeBox } from "./AssigneeRow";
import type { SlotGestures } from "./useSlotGestures";
import { useRowRelay, type RowLayout, type RowRelay, type TimeSpan } from "./useRowRelay";
import { useDragOver, type PeopleDragStore } from "./usePeopleDrag";
import type { ScrollOffset } from "./useCanvasSize";

// Rows this far above and below the scroll window are drawn too, so that a
// scroll shows drawn rows; every row more costs on each pan and zoom.
const OVERSCAN_PX = 2 * ROW_HEIGHT;

export interface TimelineRowsProps {
  index: TimelineIndex;
  /** The rows a gesture's preview shows instead of the snapshot's (one or two; every other row keeps its objects). */
  overrides: ReadonlyMap<string, TrainIndex> | null;
  /** The rows' scroll offset, read here so that a scroll draws the rows, not the screen. */
  scroll: ScrollOffset;
  height: number;
  actions: RowActions;
  calendar: Calendar;
  gestures: Pick<SlotGestures, "dragPin" | "dropTarget">;
  pxPerDay: number;
  snapMs: number;
  window: DrawWindow;
  /** The span of time in sight on the track. */
  sight: TimeSpan;
  holidays: TeamHolidays;
  weekendsCount: boolean;
  plainHolidays: boolean;
  selectedId: string | null;
  /** The person in focus (the others are dimmed), when they are on the timeline. */
  focusedId: string | null;
  creationGlow: { slotId: string; intensity: number } | null;
  fillShading: readonly ShadeBox[];
  /** A department's header line; `dropActive` while a dragged person is over it. */
  renderDepartment: (block: DepartmentBlock, dropActive: boolean) => ReactNode;
  peopleDrag: PeopleDragStore;
}

/** How many slots of a person's rows meet [from, to]: what a step of the row's relay draws. */
function slotsMeeting(index: TimelineIndex, personId: string, from: number, to: number): number {
  let n = 0;
  for (const train of index.personById.get(personId)?.trains ?? []) n += slotsInWindow(train, from, to).length;
  return n;
}

/** A row drawn at the layout the relay gives it: a slice of the relay draws that row alone again. */
function RelayedRow({ relay, id, children }: { relay: RowRelay; id: string; children: (layout: RowLayout) => ReactNode }) {
  const subscribe = useCallback((listener: () => void) => relay.subscribe(id, listener), [relay, id]);
  const layout = useSyncExternalStore(subscribe, () => relay.layoutOf(id));
  return children(layout);
}

/**
 * A department's header line, drawn again only when it changes: the rows'
 * relay redraws this list once for each row it lays, many times a second
 * while a zoom settles.
 */
const DepartmentSlot = memo(function DepartmentSlot(props: {
  block: DepartmentBlock;
  dropActive: boolean;
  render: TimelineRowsProps["renderDepartment"];
}) {
  return props.render(props.block, props.dropActive);
});

export function TimelineRows(props: TimelineRowsProps) {
  const { index, height, gestures, focusedId } = props;
  const scrollTop = useSyncExternalStore(props.scroll.subscribe, props.scroll.get);
  const scrolling = useSyncExternalStore(props.scroll.subscribe, props.scroll.scrolling);
  const visible = peopleInRange(index, scrollTop - OVERSCAN_PX, scrollTop + height + OVERSCAN_PX);
  const headers = departmentsInRange(index, scrollTop - OVERSCAN_PX, scrollTop + height + OVERSCAN_PX);
  const dragOver = useDragOver(props.peopleDrag);
  const fillHeight = Math.max(0, height - index.totalHeight);
  const ids = visible.map((b) => b.assignee.id);
  const inView = new Set(visible.filter((b) => b.top < scrollTop + height && b.top + b.height > scrollTop).map((b) => b.assignee.id));
  const relay = useRowRelay({ window: props.window, pxPerDay: props.pxPerDay }, ids, inView, props.sight, scrolling, (id, from, to) =>
    slotsMeeting(index, id, from, to),
  );
  return (
    <>
      <div className="relative" style={{ height: index.totalHeight }}>
        {visible.map((snapshotBlock) => {
          const block = blockWithTrains(snapshotBlock, props.overrides);
          const pinned = gestures.dragPin?.assigneeId === block.assignee.id;
          return (
            <RelayedRow key={block.assignee.id} relay={relay} id={block.assignee.id}>
              {(layout) => (
                <div
                  data-column-item={block.assignee.id}
                  className="absolute inset-x-0"
                  style={{ top: block.top, zIndex: pinned ? 3 : undefined }}
                >
                  <AssigneeRow
                    block={block}
                    pxPerDay={layout.pxPerDay}
                    snapMs={props.snapMs}
                    actions={props.actions}
                    calendar={props.calendar}
                    dragPin={pinned ? gestures.dragPin : null}
                    dropTarget={gestures.dropTarget === block.assignee.id}
                    creationGlow={props.creationGlow}
                    window={layout.window}
                    reach={layout.reach}
                    barsPending={layout.pending === true}
                    holidays={props.holidays}
                    weekendsCount={props.weekendsCount}
                    plainHolidays={props.plainHolidays}
                    selectedId={props.selectedId}
                    dimmed={focusedId != null && focusedId !== block.assignee.id}
                    focused={focusedId === block.assignee.id}
                  />
                </div>
              )}
            </RelayedRow>
          );
        })}
        {headers.map((h) => {
          const dropId = departmentDropId(h.line.teamId);
          return (
            <div key={dropId} data-column-item={dropId} className="absolute inset-x-0" style={{ top: h.top, height: h.height }}>
              <DepartmentSlot block={h} dropActive={dragOver === dropId} render={props.renderDepartment} />
            </div>
          );
        })}
      </div>
      {fillHeight > 0 && (
        <div className="flex" style={{ height: fillHeight }}>
          <div
            className="shrink-0 bg-[var(--qv-181C23)]"
            style={{
              width: "var(--timeline-label-w)",
              backgroundImage: `repeating-linear-gradient(to bottom, transparent 0, transparent ${ROW_HEIGHT - 1}px, var(--qv-313949) ${ROW_HEIGHT - 1}px, var(--qv-313949) ${ROW_HEIGHT}px)`,
            }}
          />
          <div className="relative min-w-0 flex-1 overflow-hidden">
            <ShadingLayer shading={props.fillShading} />
          </div>
        </div>
      )}
    </>
  );
}
