// The page listens for no transition or animation event, yet each one that
// reaches the document root goes through React's event system on its way
// there: a hover that fades a few hundred bars of a busy row sends a few
// hundred of each kind (run, start, end) within one frame. Stopped at the
// timeline's viewport, they end there.

import { useEffect, type RefObject } from "react";

const FADE_EVENTS = [
  "transitionrun",
  "transitionstart",
  "transitionend",
  "transitioncancel",
  "animationstart",
  "animationend",
  "animationiteration",
  "animationcancel",
] as const;

const stop = (e: Event) => e.stopPropagation();

export function useStopFadeEvents(ref: RefObject<HTMLElement | null>, ready: boolean): void {
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    for (const type of FADE_EVENTS) el.addEventListener(type, stop);
    return () => {
      for (const type of FADE_EVENTS) el.removeEventListener(type, stop);
    };
  }, [ref, ready]);
}
