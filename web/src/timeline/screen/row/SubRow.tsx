// One 80 px sub-row of a person: its days off, its bars, the gap adder
// over its free stretches, and the press that drags one of its bars (Alt:
// a copy). Its bars are placed by the row (RowBars), not drawn again for a
// new scale.

import { useLayoutEffect, useMemo, useRef, useState } from "react";
import { BarDragStore, followBarPress } from "../../gestures/barDrag";
import { msToPx, spanOf } from "../../layout/slotPredicates";
import { ROW_HEIGHT, type TrainIndex } from "../../view/rowIndex";
import { barPlaces } from "../barPlaces";
import { GapAdder } from "../GapAdder";
import { useBarViewStore } from "../SlotBarContext";
import { usePanLayer } from "../trackGeometry";
import type { AssigneeRowProps } from "../AssigneeRow";
import { RowBars } from "./RowBars";
import { hiddenLabelsOf, marksOf, reachInPx, slotsToMount } from "./rowSlots";
import { hasFixedPicture } from "./shading";
import { LayerExtent, ShadingBoxes, ShadingLayer } from "./ShadingLayer";
import { usePersonShading } from "./usePersonShading";
import { PRESS_HOLD, useRowDrag } from "./useRowDrag";
import { useRowGestures } from "./useRowGestures";

export type SubRowProps = AssigneeRowProps & { train: TrainIndex; personId: string; first: boolean };

export function SubRow(props: SubRowProps) {
  const { train, personId, first, pxPerDay, window: win, holidays, weekendsCount, plainHolidays, selectedId, actions } = props;
  const actionsRef = useRef(actions);
  actionsRef.current = actions;
  const always = useMemo(() => new Set(selectedId ? [selectedId] : []), [selectedId]);
  const pending = props.barsPending === true;
  // Until the row's bars out of sight come (see `reach`), the bars it has
  // mounted stay: taken away now, they would only be mounted again.
  const mounted = useRef<ReadonlySet<string>>(new Set());
  const reachFrom = props.reach?.from;
  const reachTo = props.reach?.to;
  const slots = useMemo(() => {
    if (pending) return [];
    const reach = reachFrom == null || reachTo == null ? null : { from: reachFrom, to: reachTo };
    // `mounted` is read as of this layout's first render, on purpose.
    return slotsToMount(train, win, always, reach, mounted.current);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pending, train, win.from, win.to, always, reachFrom, reachTo]);
  useLayoutEffect(() => {
    mounted.current = new Set(slots.map((s) => s.id));
  }, [slots]);
  const places = useMemo(() => barPlaces(slots, win.base, pxPerDay), [slots, win.base, pxPerDay]);
  // A scale under the shading's least: none drawn while the row waits for its bars.
  const shading = usePersonShading(props.calendar, personId, win, pending ? 0 : pxPerDay, holidays, weekendsCount, plainHolidays);
  const [dragStore] = useState(() => new BarDragStore());
  const barView = useBarViewStore();
  const drag = useRowDrag(train.slots, actionsRef, barView);
  const gestures = useRowGestures(actions, actionsRef);
  const raised = gestures.raiseId ? train.slots.find((s) => s.id === gestures.raiseId) : undefined;

  // One layer for the row's track (its shading and bars), moved by the pan
  // without painting again; a holiday picture, fixed to the viewport, needs
  // a layer of its own placed by `left` (see ShadingLayer).
  const trackLayer = usePanLayer<HTMLDivElement>("transform");
  const fixedPicture = hasFixedPicture(shading);
  const reach = reachFrom == null || reachTo == null ? null : { from: reachFrom, to: reachTo };
  return (
    <div
      // Open while dragged from: its bars then clip their own content (slotBar.css).
      data-train-open={drag.dragging ? "" : undefined}
      className="relative border-b border-[var(--qv-grid-day)]"
      style={{
        height: ROW_HEIGHT,
        borderTop: first ? undefined : "1px solid var(--qv-313949)",
        // Shut to its own height but while one of its bars is dragged (which
        // may leave the row): the browser then looks among this row's bars
        // for what is under the pointer only when the pointer is over the
        // row. Open, each of the pointer's moves looks through every bar
        // drawn, thousands at a wide zoom, several times a move.
        overflow: drag.dragging ? undefined : "clip",
      }}
    >
      <div
        className="contents"
        onPointerDown={(e) => {
          if (!followBarPress(e.nativeEvent, drag.report, dragStore)) return;
          // The hover's look is held from the press, not from the drag's start:
          // a narrow bar is left before the pointer has travelled far enough
          // to drag it, and the dimming of a split task's hover would fade
          // out (every bar of the row at once) just as the drag begins.
          barView.holdHover(true, PRESS_HOLD);
          const id = (e.target as Element).closest<HTMLElement>("[data-slot-bar]")?.dataset.slotId;
          if (id) actionsRef.current.dragPress?.(id);
        }}
      >
        <GapAdder
          slots={train.slots}
          timeAtX={actions.timeAtX}
          base={win.base}
          pxPerDay={pxPerDay}
          disabled={drag.dragging || !actions.createAt}
          onCreate={(start, length) => actionsRef.current.createAt?.(train.id, start, length)}
        >
          {fixedPicture && <ShadingLayer shading={shading} />}
          <div ref={trackLayer} className="absolute inset-y-0 left-0" style={{ width: 0, willChange: "transform" }}>
            <LayerExtent from={msToPx(win.from - win.base, pxPerDay)} to={msToPx(win.to - win.base, pxPerDay)} />
            {!fixedPicture && <ShadingBoxes shading={shading} />}
            <RowBars
              slots={slots}
              places={places}
              laid={{ base: win.base, pxPerDay }}
              reachPx={reachInPx(reach, win.base, pxPerDay)}
              glide={drag.dragging || props.dragPin != null}
              marksOf={marksOf(train)}
              hiddenLabels={hiddenLabelsOf(train)}
              raiseId={gestures.raiseId}
              raisedSpan={raised ? spanOf(raised) : null}
              activeId={gestures.activeId}
              raise={gestures.raise}
              snapMs={props.snapMs}
              selectedId={selectedId}
              dragPin={props.dragPin}
              creationGlow={props.creationGlow}
              actions={gestures.barActions}
              drag={dragStore}
            />
          </div>
        </GapAdder>
      </div>
      <div role="status" aria-live="assertive" aria-atomic="true" className="sr-only">
        {drag.announcement}
      </div>
    </div>
  );
}
