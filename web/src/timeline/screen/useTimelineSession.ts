// The screen's controller, one for the screen's life: started once the screen
// is committed, before its frame is painted (the first request, the longest
// part of the load, runs while the frame is drawn), and told of the viewer's
// changes. Nothing here draws; the screen reads the controller through
// useController(selector).

import { useLayoutEffect, useState } from "react";
import type { SessionUser } from "../../transport/records";
import { TimelineController, type ScreenFixture } from "../store/timelineController";

export function useTimelineSession(session: SessionUser | undefined, fixture: ScreenFixture | undefined): TimelineController {
  const [controller] = useState(() => new TimelineController(session, fixture ?? null));
  useLayoutEffect(() => controller.attach(), [controller]);
  useLayoutEffect(() => controller.setSession(session), [controller, session]);
  return controller;
}
