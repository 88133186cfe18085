// Ruler ticks and grid lines. Positions count from a base instant, so a list
// computed once stays right while the view pans over it.

import { DAY_MS } from "../layout/constants";
import { formatDate, formatMinutes, MONTHS } from "../../clock/formats";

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

/**
 * Which ticks carry a label: every `step` days, every `step` weeks on
 * Sundays, every `step` months on the 1st, or every `step` years on 1 January.
 * Steps count from fixed points (1970, January, a fixed Sunday), never from
 * the first tick in view, so that the labels stay on their days while the
 * view pans.
 */
export type LabelRule = { unit: "day" | "week" | "month" | "year"; step: number };

/**
 * Candidate rules, densest first: the first whose labels keep their space is
 * taken. Past every second day the labels go to Sundays: every third or
 * fifth day would put them on weekdays that change from label to label.
 */
export const LABEL_RULES: readonly LabelRule[] = [
  ...[1, 2].map((step) => ({ unit: "day" as const, step })),
  ...[1, 2].map((step) => ({ unit: "week" as const, step })),
  ...[1, 2, 3, 6].map((step) => ({ unit: "month" as const, step })),
  ...[1, 2, 5, 10, 20, 50, 100].map((step) => ({ unit: "year" as const, step })),
];

// 1970-01-04, day number 3, was a Sunday.
const FIRST_SUNDAY = 3;

function labelledBy(at: number, rule: LabelRule): boolean {
  const day = dayNumber(at);
  const d = new Date(at);
  switch (rule.unit) {
    case "day":
      return day % rule.step === 0;
    case "week":
      return d.getUTCDay() === 0 && Math.floor((day - FIRST_SUNDAY) / 7) % rule.step === 0;
    case "month":
      return d.getUTCDate() === 1 && (d.getUTCFullYear() * 12 + d.getUTCMonth()) % rule.step === 0;
    case "year":
      return d.getUTCDate() === 1 && d.getUTCMonth() === 0 && d.getUTCFullYear() % rule.step === 0;
  }
}

/** A label's text under a rule; the year is added where it differs from the previous label's. */
function labelText(at: number, rule: LabelRule, prevAt: number | null): string {
  const d = new Date(at);
  const year = d.getUTCFullYear();
  const yearChanged = prevAt != null && new Date(prevAt).getUTCFullYear() !== year;
  if (rule.unit === "year") return String(year);
  if (rule.unit === "month") return yearChanged || d.getUTCMonth() === 0 ? `${MONTHS[d.getUTCMonth()]} ${year}` : MONTHS[d.getUTCMonth()]!;
  return yearChanged ? `${dayLabel(at)}, ${year}` : dayLabel(at);
}

const scaleOf = (rule: LabelRule): TickScale =>
  rule.unit === "day" ? "day" : rule.unit === "week" && rule.step * 7 < 28 ? "week" : "month";

/** Marks the ticks a rule labels, with their texts and the scale the rule stands for. */
export function applyRule(ticks: readonly Tick[], rule: LabelRule): Tick[] {
  const scale = scaleOf(rule);
  let prevAt: number | null = null;
  return ticks.map((t) => {
    if (!labelledBy(t.at, rule)) return { ...t, scale, showLabel: false };
    const label = labelText(t.at, rule, prevAt);
    prevAt = t.at;
    return { ...t, scale, label, showLabel: true };
  });
}

/** Whether the labels a rule gives keep their clear space (worked out without copying the ticks: it runs per rule on each pan by a day). */
function keepsSpace(ticks: readonly Tick[], rule: LabelRule, measure: Measure): boolean {
  let prevAt: number | null = null;
  let prevLeft = 0;
  let prevHalf = 0;
  for (const t of ticks) {
    if (!labelledBy(t.at, rule)) continue;
    const half = measure(labelText(t.at, rule, prevAt)) / 2;
    if (prevAt != null && t.left - prevLeft - prevHalf - half < MIN_LABEL_SPACE) return false;
    prevAt = t.at;
    prevLeft = t.left;
    prevHalf = half;
  }
  return true;
}

/** The densest rule whose labels keep 24 px of clear space between them (the sparsest when none does). */
export function labelRule(ticks: readonly Tick[], measure: Measure): LabelRule {
  return LABEL_RULES.find((rule) => keepsSpace(ticks, rule, measure)) ?? LABEL_RULES[LABEL_RULES.length - 1]!;
}

/** Day lines closer than this would fill the track with grey: then only labelled days get a line. */
export const MIN_DAY_LINE_GAP_PX = 4;

export function linesOfDayTicks(ticks: readonly Tick[], pxPerDay: number): GridLine[] {
  const everyDay = pxPerDay >= MIN_DAY_LINE_GAP_PX;
  return ticks.filter((t) => everyDay || t.showLabel).map((t) => ({ at: t.at, left: t.left, major: t.showLabel, day: true }));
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
