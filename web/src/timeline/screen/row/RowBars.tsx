// A sub-row's bars as one group in its track's layer: the row writes their
// places onto their boxes itself (barPlaces.ts), so that a new scale draws
// none of them again but those that start or stop showing content; while a
// drag is over the row, the bars its preview moves glide to their places;
// and the group is dimmed as one by a hovered split task (barDimming.css).

import { useLayoutEffect, useMemo, useRef } from "react";
import type { Slot } from "../../../transport/records";
import type { BarDragStore } from "../../gestures/barDrag";
import { isOffline } from "../../layout/slotPredicates";
import type { SlotMarks } from "../rowMarks";
import { isBare, placeBarBoxes, type BarPlace, type LaidAt, type PxSpan } from "../barPlaces";
import { isGhostId, SlotBar, type RaiseHandlers } from "../SlotBar";
import { useBarViewStore, type BarActions } from "../SlotBarContext";
import { useBarShift } from "../useBarShift";
import { useLayerDimming } from "../useLayerDimming";
import { barZ, underRaised } from "./barStacking";

export interface RowBarsProps {
  slots: readonly Slot[];
  places: ReadonlyMap<string, BarPlace>;
  laid: LaidAt;
  /** While only the bars in reach are laid, the reach in the layer's pixels (see placeNow). */
  reachPx: PxSpan | null;
  /** Bars moved by a render glide there (a drag is over the row). */
  glide: boolean;
  marksOf: (slot: Slot) => SlotMarks;
  hiddenLabels: ReadonlySet<string>;
  raiseId: string | null;
  raisedSpan: readonly [number, number] | null;
  activeId: string | null;
  raise: RaiseHandlers;
  snapMs: number;
  selectedId: string | null;
  dragPin?: { slotId: string; x: number; y: number } | null;
  creationGlow?: { slotId: string; intensity: number } | null;
  actions: BarActions;
  drag: BarDragStore;
}

export function RowBars(props: RowBarsProps) {
  const { slots, places, laid, reachPx, raiseId, activeId, dragPin, creationGlow } = props;
  const barView = useBarViewStore();
  const barsEl = useRef<HTMLDivElement | null>(null);
  const lefts = useMemo(() => new Map([...places].map(([id, p]) => [id, p.left])), [places]);
  // Before the glides below, which start from the places written here. While
  // only the bars in reach are laid, those placed at an older scale and out
  // of it keep their places (see placeNow).
  const { base, pxPerDay } = laid;
  const reachFrom = reachPx?.from;
  const reachTo = reachPx?.to;
  useLayoutEffect(
    () => placeBarBoxes(barsEl.current, places, { base, pxPerDay }, reachFrom == null || reachTo == null ? null : { from: reachFrom, to: reachTo }),
    [places, base, pxPerDay, reachFrom, reachTo],
  );
  useBarShift(barsEl, props.glide, lefts);
  useLayerDimming(barView, barsEl, slots);
  return (
    <div ref={barsEl} data-bars-layer="" className="absolute inset-y-0 left-0" style={{ width: 0 }}>
      {slots.map((slot) => {
        const offline = isOffline(slot);
        const pinned = dragPin?.slotId === slot.id;
        const raised = slot.id === raiseId;
        const marks = props.marksOf(slot);
        return (
          <SlotBar
            key={slot.id}
            slot={slot}
            bare={isBare(places.get(slot.id)!)}
            z={barZ({ pinned, active: slot.id === activeId, raised, offline })}
            under={underRaised(slot, offline, props.raisedSpan)}
            raised={raised}
            raise={offline ? props.raise : null}
            joins={marks.joins}
            hideLabel={props.hiddenLabels.has(slot.id)}
            missedDays={marks.missedDays}
            snapMs={props.snapMs}
            selected={slot.id === props.selectedId}
            ghost={isGhostId(slot.id)}
            pin={pinned ? dragPin! : null}
            creationGlowIntensity={creationGlow?.slotId === slot.id ? creationGlow.intensity : 0}
            actions={props.actions}
            drag={props.drag}
          />
        );
      })}
    </div>
  );
}
