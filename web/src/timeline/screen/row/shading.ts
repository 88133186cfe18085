// The weekends and holidays of a drawn window as boxes along a layer,
// moved to one person's working days (or the team's, below the rows).

import type { TeamHolidays } from "../../../transport/records";
import { dayOffSpans, holidayTitle, isTeamHoliday } from "../../axis/holidays";
import { dayStartOf, type Calendar } from "../../layout/calendar";
import { DAY_MS } from "../../layout/constants";
import { msToPx } from "../../layout/slotPredicates";
import type { DrawWindow } from "../../view/viewMath";

/** The style a box of days off is drawn with. */
export interface ShadeLook {
  background?: string;
  backgroundImage?: string;
  backgroundSize?: string;
  backgroundPosition?: string;
  backgroundAttachment?: "fixed";
  backgroundColor?: string;
  opacity?: string;
}

export interface ShadeBox {
  key: string;
  left: number;
  width: number;
  title: string;
  look: ShadeLook;
}

/** Below this scale a day is too narrow to shade. */
const LEAST_PX_PER_DAY = 2;

export function shadeLook(kind: "weekend" | "holiday", plain: boolean): ShadeLook {
  if (kind === "weekend") return { background: "var(--qv-cap-delta-fill)" };
  if (plain) return { background: "var(--qv-0F1217)" };
  return {
    backgroundImage: "url(/brand/holiday-bg.jpg)",
    backgroundSize: "cover",
    backgroundPosition: "center",
    backgroundAttachment: "fixed",
    opacity: "var(--qv-day-off-opacity)",
    backgroundColor: "var(--qv-0F1217)",
  };
}

/** A holiday picture is drawn fixed to the viewport: a layer moved by a transform would carry it along. */
export const hasFixedPicture = (shading: readonly ShadeBox[]) => shading.some((s) => s.look.backgroundAttachment === "fixed");

/**
 * The days off of the window as boxes placed from the window's base at
 * `pxPerDay`: for a person (`personId`), their team's holidays only, each
 * moved to where that person's days start; for null, the team's days.
 */
export function personShading(
  cal: Calendar,
  personId: string | null,
  win: DrawWindow,
  pxPerDay: number,
  holidays: TeamHolidays,
  weekendsCount: boolean,
  plain: boolean,
): ShadeBox[] {
  if (pxPerDay < LEAST_PX_PER_DAY) return [];
  const spans = dayOffSpans(win.from, win.to, (d) => holidayTitle(holidays, d), weekendsCount);
  const out: ShadeBox[] = [];
  for (const s of spans) {
    if (personId && s.kind === "holiday" && !isTeamHoliday(holidays, personId, s.startMs)) continue;
    const s1 = personId ? dayStartOf(cal, personId, s.startMs) : s.startMs;
    const s2 = personId ? dayStartOf(cal, personId, s.endMs) : s.endMs;
    out.push({
      key: `${s.kind}${s.startMs}`,
      left: msToPx(s1 - win.base, pxPerDay),
      width: Math.max(0, ((s2 - s1) / DAY_MS) * pxPerDay),
      title: s.title,
      look: shadeLook(s.kind, plain),
    });
  }
  return out;
}
