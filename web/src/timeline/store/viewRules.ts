// The view's own rules, apart from the wheel and pointer maths of viewMath:
// where a move to a moment puts the origin, and the scale a view keeps when
// the hour mode goes.

import { DAY_MS, MAX_PX_PER_DAY_DAY_MODE } from "../layout/constants";
import { zoomAbout, type View } from "../view/viewMath";

/** The origin that puts `t` in the middle of a track `trackWidth` wide. */
export function originCentring(view: View, t: number, trackWidth: number): number {
  return t - (trackWidth / 2 / view.pxPerDay) * DAY_MS;
}

/** Without the hour mode a view above the day mode's bound zooms back to it about the track's centre. */
export function withinDayMode(view: View | null, hourMode: boolean, trackWidth: number): View | null {
  return view && !hourMode && view.pxPerDay > MAX_PX_PER_DAY_DAY_MODE ? zoomAbout(view, MAX_PX_PER_DAY_DAY_MODE, trackWidth / 2, false) : view;
}
