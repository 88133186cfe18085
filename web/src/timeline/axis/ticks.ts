// Ruler ticks and grid lines. Positions count from a base instant, so a list
// computed once stays right while the view pans over it.

import { DAY_MS } from "../layout/constants";
import { formatDate, formatMinutes } from "../../clock/formats";

export type Measure = (text: string) => number;
export type TickScale = "day" | "week" | "month";

export interface Tick {
  at: number;
  left: number;
  label: string;
  scale: TickScale;
  showLabel: boolean;
  highlight: boolean;
}

export interface GridLine {
  at: number;
  left: number;
  major: boolean;
  day: boolean;
}

export const MIN_LABEL_SPACE = 24;
export const MARKER_LABEL_WIDTH = 84;
export const MARKER_CLEARANCE = 6;
const WEEKDAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];

export const weekdayOf = (at: number) => WEEKDAYS[new Date(at).getUTCDay()]!;
export const dayLabel = (at: number) => `${weekdayOf(at)}, ${formatDate(at)}`;

/** One tick per day from the midnight at or before `from` through `to`; left counts from `base`. */
export function dayTicks(from: number, to: number, pxPerDay: number, base: number): Tick[] {
  const ticks: Tick[] = [];
  for (let at = Math.floor(from / DAY_MS) * DAY_MS; at <= to; at += DAY_MS) {
    ticks.push({ at, left: ((at - base) / DAY_MS) * pxPerDay, label: dayLabel(at), scale: "day", showLabel: false, highlight: false });
  }
  return ticks;
}

const dayNumber = (at: number) => Math.floor(at / DAY_MS);

function phaseOf(ticks: readonly Tick[], period: number): number {
  if (period % 7 !== 0) return 0;
  const sunday = ticks.find((t) => new Date(t.at).getUTCDay() === 0);
  return sunday ? ((dayNumber(sunday.at) % period) + period) % period : 0;
}

const labelled = (at: number, period: number, phase: number) => ((dayNumber(at) % period) + period) % period === phase;

/** The first label period whose labels keep 24 px of clear space, and its phase. */
export function labelPeriod(ticks: readonly Tick[], measure: Measure): { period: number; phase: number } {
  const n = Math.max(1, ticks.length);
  for (let period = 1; period <= n; period++) {
    const phase = phaseOf(ticks, period);
    let prev: Tick | null = null;
    let fits = true;
    for (const t of ticks) {
      if (!labelled(t.at, period, phase)) continue;
      if (prev) {
        const clear = t.left - prev.left - measure(prev.label) / 2 - measure(t.label) / 2;
        if (clear < MIN_LABEL_SPACE) {
          fits = false;
          break;
        }
      }
      prev = t;
    }
    if (fits) return { period, phase };
  }
  return { period: n, phase: phaseOf(ticks, n) };
}

/** Marks the labelled ticks of a period and the scale it stands for. */
export function applyPeriod(ticks: readonly Tick[], period: number, phase: number): Tick[] {
  const scale: TickScale = period >= 28 ? "month" : period % 7 === 0 ? "week" : "day";
  return ticks.map((t) => ({ ...t, scale, showLabel: labelled(t.at, period, phase) }));
}

export function linesOfDayTicks(ticks: readonly Tick[]): GridLine[] {
  return ticks.map((t) => ({ at: t.at, left: t.left, major: t.showLabel, day: true }));
}

export interface HourLabel {
  at: number;
  left: number;
  label: string;
  highlight: boolean;
  dayLabel: boolean;
}

const HOUR_STEPS = [0.5, 1, 2, 3, 6, 12];

function hourText(hours: number): string {
  return formatMinutes(Math.round(hours * 60));
}

/** Hour mode: labels and lines, or null when no hour step fits. */
export function hourLabels(
  ticks: readonly Tick[],
  pxPerDay: number,
  measure: Measure,
  todayMidnight: number,
): { labels: HourLabel[]; lines: GridLine[] } | null {
  const a = pxPerDay / 24;
  const widest = ticks.reduce((w, t) => Math.max(w, measure(t.label.toUpperCase())), 0);
  const step = HOUR_STEPS.find((s) => {
    const w = measure(hourText(s < 1 ? 23.5 : 23));
    return a * s - Math.max(w, (w + widest) / 2) >= MIN_LABEL_SPACE;
  });
  if (step == null) return null;
  const lineStep = a / 4 >= 8 ? 0.25 : a / 2 >= 8 ? 0.5 : a >= 8 ? 1 : step;
  const labels: HourLabel[] = [];
  const lines: GridLine[] = [];
  for (const t of ticks) {
    labels.push({ at: t.at, left: t.left, label: t.label, highlight: t.at === todayMidnight, dayLabel: true });
    for (let k = 0; k * lineStep < 24; k++) {
      const h = k * lineStep;
      const major = Math.abs(h / step - Math.round(h / step)) < 1e-9;
      const left = t.left + h * a;
      lines.push({ at: t.at + h * 3_600_000, left, major, day: h === 0 });
      if (major && h > 0) labels.push({ at: t.at + h * 3_600_000, left, label: hourText(h), highlight: false, dayLabel: false });
    }
  }
  return { labels, lines };
}

/** Whether a shown label keeps clear of the now marker's label box. */
export function clearOfMarker(labelLeft: number, upperWidth: number, markerCenter: number | null): boolean {
  if (markerCenter == null) return true;
  return Math.abs(labelLeft - markerCenter) - MARKER_LABEL_WIDTH / 2 - upperWidth / 2 >= MARKER_CLEARANCE;
}
