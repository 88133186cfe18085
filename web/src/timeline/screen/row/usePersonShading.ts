// A row's (or the area below the rows') shading, worked out again only when
// the window, the scale or the days off change.

import { useMemo } from "react";
import type { TeamHolidays } from "../../../transport/records";
import type { Calendar } from "../../layout/calendar";
import type { DrawWindow } from "../../view/viewMath";
import { personShading, type ShadeBox } from "./shading";

/** Weekends and holidays of the window, moved to the person's working days. */
export function usePersonShading(
  cal: Calendar,
  personId: string | null,
  win: DrawWindow,
  pxPerDay: number,
  holidays: TeamHolidays,
  weekendsCount: boolean,
  plain: boolean,
): ShadeBox[] {
  return useMemo(
    () => personShading(cal, personId, win, pxPerDay, holidays, weekendsCount, plain),
    [cal, personId, win.from, win.to, win.base, pxPerDay, holidays, weekendsCount, plain],
  );
}
