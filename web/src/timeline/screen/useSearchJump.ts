// The header's search and the scroll to a person it ends with: Enter centres
// the view on the first match, opens the branches above its person and, once
// that row is drawn, scrolls it into view (a located task of the feed does
// the same through `scrollWhenDrawn`).

import { useCallback, useEffect, useState, type RefObject } from "react";
import type { Slot } from "../../transport/records";
import { effectiveLength, startOf } from "../layout/slotPredicates";
import { searchTarget } from "../view/search";
import type { TimelineIndex } from "../view/rowIndex";

/** Scrolls the person's row into view once it is laid out in the index. */
export function useScrollToPerson(index: TimelineIndex | null, canvas: RefObject<HTMLElement | null>): (personId: string) => void {
  const [target, setTarget] = useState<{ personId: string } | null>(null);
  useEffect(() => {
    if (!target || !index) return;
    const block = index.personById.get(target.personId);
    const el = canvas.current;
    setTarget(null);
    if (!block || !el) return;
    if (block.top < el.scrollTop) el.scrollTop = block.top;
    else if (block.top + block.height > el.scrollTop + el.clientHeight) el.scrollTop = block.top + block.height - el.clientHeight;
  }, [target, index, canvas]);
  return useCallback((personId: string) => setTarget({ personId }), []);
}

export interface SearchJumpDeps {
  slots: readonly Slot[] | undefined;
  trackWidth: number;
  now: () => number;
  centreOn: (ms: number, durationMs: number) => void;
  reveal: (personId: string) => void;
  scrollWhenDrawn: (personId: string) => void;
}

export function useSearchJump({ slots, trackWidth, now, centreOn, reveal, scrollWhenDrawn }: SearchJumpDeps) {
  const [text, setText] = useState("");
  const jump = useCallback(() => {
    if (!slots || trackWidth <= 0) return;
    const hit = searchTarget(slots as Slot[], text, now());
    if (!hit) return;
    centreOn(startOf(hit) + effectiveLength(hit) / 2, 420);
    reveal(hit.assigneeId);
    scrollWhenDrawn(hit.assigneeId);
  }, [slots, trackWidth, text, now, centreOn, reveal, scrollWhenDrawn]);
  return { text, setText, jump };
}
