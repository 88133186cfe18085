// The page listens for no transition or animation event of the timeline, yet
// each one that fires there goes through React's event system, which listens
// for every kind at its root (going down and coming up): a hover that fades
// a few hundred bars of a busy row sends a few hundred of each kind (run,
// start, end) within one frame. Stopped on the window on their way down,
// those of the timeline end there.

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

export function useStopFadeEvents(ref: RefObject<HTMLElement | null>, ready: boolean): void {
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const stop = (e: Event) => {
      if (e.target instanceof Node && el.contains(e.target)) e.stopPropagation();
    };
    for (const type of FADE_EVENTS) window.addEventListener(type, stop, true);
    return () => {
      for (const type of FADE_EVENTS) window.removeEventListener(type, stop, true);
    };
  }, [ref, ready]);
}
