import { DAY_MS } from "../layout/constants";
import { formatDate, formatMinutes } from "../../clock/formats";
import { weekdayOf } from "./ticks";

export const MARKER_FRAME_WIDTH = 55;

export interface NowMarkerState {
  centerX: number;
  label: string;
  visible: boolean;
  dayStartMs: number;
}

/** Where the now marker stands and what it says; `now` is zoned ms. */
export function nowMarkerState(
  originMs: number,
  trackWidth: number,
  pxPerDay: number,
  now: number,
  hourMode: boolean,
  preview = false,
): NowMarkerState {
  const dayStartMs = Math.floor(now / DAY_MS) * DAY_MS;
  const at = preview ? dayStartMs : now;
  const raw = ((at - originMs) / DAY_MS) * pxPerDay + (preview ? MARKER_FRAME_WIDTH / 2 : 0);
  const centerX = Math.round(raw * 100) / 100;
  let label = formatDate(dayStartMs);
  if (hourMode && !preview) {
    const minutes = Math.floor((now - dayStartMs) / 60_000);
    if (minutes < 0) label = formatDate(dayStartMs);
    else if (minutes >= 1440) label = formatDate(dayStartMs + DAY_MS);
    else label = `${weekdayOf(dayStartMs).toUpperCase()} ${formatMinutes(minutes)}`;
  }
  return { centerX, label, visible: centerX >= 0 && centerX <= trackWidth, dayStartMs };
}
