// Proposes a new slot in an empty stretch of a sub-row: after the mouse rests
// for 500 ms a dashed "+" shows over a free gap wide enough for it; a
// double-click on it, or on any free stretch, creates.

import { Plus } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import type { Slot } from "../../transport/records";
import { freeGapAt, type FreeGap } from "../layout/insert";
import { msToPx } from "../layout/slotPredicates";
import { usePanLayer } from "./trackGeometry";

const REST_MS = 500;
const ADDER_PX = 32;

export interface GapAdderProps {
  slots: readonly Slot[];
  /** Instant under a client x, or null when the track cannot be measured. */
  timeAtX: (clientX: number) => number | null;
  /** The instant at the drawn layer's left edge and the scale. */
  base: number;
  pxPerDay: number;
  disabled: boolean;
  onCreate: (start: number, length: number) => void;
  children: ReactNode;
}

export function GapAdder({ slots, timeAtX, base, pxPerDay, disabled, onCreate, children }: GapAdderProps) {
  const [gap, setGap] = useState<FreeGap | null>(null);
  const layer = usePanLayer<HTMLDivElement>();
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const last = useRef<{ x: number; target: Element | null } | null>(null);
  const stop = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => stop, []);
  useEffect(() => {
    if (disabled) {
      stop();
      setGap(null);
    }
  }, [disabled]);
  // The row changed (a slot made, dropped or moved here): the gap offered,
  // or about to be offered, may be taken now. A "+" left over a new bar
  // would hide the bar from the pointer, its resize handles included, until
  // the pointer left and came back.
  useEffect(() => {
    stop();
    setGap(null);
  }, [slots]);

  /** The free gap under the pointer; for the "+" only one wide enough to draw it over. */
  const gapAt = (clientX: number, target: Element | null, need: "adder" | "any"): FreeGap | null => {
    if (disabled || pxPerDay <= 0) return null;
    if (target?.closest("[data-slot-id], [data-gap-adder]")) return null;
    const t = timeAtX(clientX);
    if (t == null) return null;
    const g = freeGapAt(slots, t);
    return g && (need === "any" || msToPx(g.durationMs, pxPerDay) >= ADDER_PX) ? g : null;
  };

  return (
    <div
      className="absolute inset-0"
      onMouseMove={(e) => {
        if (e.buttons !== 0 || (e.target as Element).closest("[data-gap-adder]")) return;
        setGap(null);
        stop();
        last.current = { x: e.clientX, target: e.target as Element };
        timer.current = setTimeout(() => {
          timer.current = null;
          const l = last.current;
          if (l) setGap(gapAt(l.x, l.target, "adder"));
        }, REST_MS);
      }}
      onMouseLeave={() => {
        stop();
        setGap(null);
      }}
      onMouseDown={stop}
      onDoubleClick={(e) => {
        stop();
        if ((e.target as Element).closest("[data-slot-id], [data-gap-adder], button")) return;
        // A double-click needs no room for the "+": at the day view's scale a
        // working stretch of a few hours is narrower than the adder, and this
        // is how a slot is made there.
        const g = gapAt(e.clientX, e.target as Element, "any");
        if (g) {
          setGap(null);
          onCreate(g.startMs, g.durationMs);
        }
      }}
    >
      {children}
      {gap && (
        <div ref={layer} className="absolute inset-y-0 left-0" style={{ width: 0 }}>
          <button
            type="button"
            data-gap-adder=""
            aria-label="Add slot here"
            title="Double-click to add a slot"
            className="absolute top-1/2 z-[2] flex cursor-pointer items-center justify-center rounded-full"
            style={{
              left: msToPx(gap.startMs - base, pxPerDay),
              width: Math.max(ADDER_PX, msToPx(gap.durationMs, pxPerDay)),
              height: ADDER_PX,
              transform: "translateY(-50%)",
              border: "2px dashed var(--qv-4F556D)",
              background: "var(--qv-313949)",
              color: "var(--qv-9D9FBE)",
            }}
            onClick={(e) => e.stopPropagation()}
            onDoubleClick={(e) => {
              e.stopPropagation();
              stop();
              const g = gap;
              setGap(null);
              onCreate(g.startMs, g.durationMs);
            }}
          >
            <Plus size={16} />
          </button>
        </div>
      )}
    </div>
  );
}
