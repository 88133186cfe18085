// The ruler above the track: day labels, or day and hour labels in hour mode.

import type { DayOffSpan } from "../axis/holidays";
import type { HourLabel, Measure, Tick, TickScale } from "../axis/ticks";
import { clearOfMarker } from "../axis/ticks";

export interface TimeAxisProps {
  /** Labels with `left` counted from the track's left edge. */
  labels: readonly (Tick | HourLabel)[];
  scale: TickScale;
  measure: Measure;
  markerCenter: number | null;
  trackWidth: number;
  dayOff: readonly (DayOffSpan & { left: number; width: number })[];
}

const shown = (l: Tick | HourLabel) => ("showLabel" in l ? l.showLabel : true);

export function TimeAxis({ labels, scale, measure, markerCenter, trackWidth, dayOff }: TimeAxisProps) {
  // The ruler clips its labels: one centred near an end would otherwise run
  // into the people column, or past the window and widen the document.
  return (
    <div data-scale={scale} className="relative h-6 w-full overflow-hidden border-b border-[var(--qv-313949)]">
      {dayOff.map((s) =>
        s.kind === "holiday" ? <div key={s.startMs} title={s.title} className="absolute inset-y-0" style={{ left: s.left, width: s.width }} /> : null,
      )}
      {labels.map((l) => {
        if (!shown(l) || l.left < 0 || l.left > trackWidth + 80) return null;
        const upper = l.label.toUpperCase();
        if (!clearOfMarker(l.left, measure(upper), markerCenter)) return null;
        // The label and the span are placed from different origins; half a
        // pixel keeps a label on the first day of a span from falling out of it.
        const over = dayOff.find((s) => l.left >= s.left - 0.5 && l.left < s.left + s.width - 0.5);
        const colour = l.highlight ? "var(--qv-FFFFFF)" : over ? "var(--qv-696E8C)" : "var(--qv-9D9FBE)";
        return (
          <span
            key={`${l.at}:${l.label}`}
            title={over?.title}
            className="timeline-date-label absolute uppercase"
            style={{ left: l.left, top: 6, transform: "translateX(-50%)", color: colour }}
          >
            {l.label}
          </span>
        );
      })}
    </div>
  );
}
