// The scroll to a person that a search's jump or a located task of the feed
// ends with: once that person's row is laid out in the index, it is scrolled
// into view.

import { useEffect, type RefObject } from "react";
import type { TimelineController } from "../store/timelineController";
import { useController } from "../store/useController";
import type { TimelineIndex } from "../view/rowIndex";

export function useScrollToPerson(controller: TimelineController, index: TimelineIndex | null, canvas: RefObject<HTMLElement | null>): void {
  const target = useController(controller, (s) => s.screen.scrollTarget);
  useEffect(() => {
    if (!target || !index) return;
    const block = index.personById.get(target.personId);
    const el = canvas.current;
    controller.scrolled();
    if (!block || !el) return;
    if (block.top < el.scrollTop) el.scrollTop = block.top;
    else if (block.top + block.height > el.scrollTop + el.clientHeight) el.scrollTop = block.top + block.height - el.clientHeight;
  }, [controller, target, index, canvas]);
}
