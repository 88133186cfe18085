// One window listener pair that runs the screen's key table.

import { useEffect, useRef } from "react";
import { runKeyBindings, TIMELINE_KEYS, type TimelineKeyActions } from "./keyBindings";

function editableTarget(e: KeyboardEvent): boolean {
  const t = e.target as HTMLElement | null;
  return !!t && (t.tagName === "INPUT" || t.tagName === "TEXTAREA" || t.isContentEditable);
}

export function useTimelineKeys(actions: TimelineKeyActions, signedIn: boolean): void {
  const latest = useRef({ actions, signedIn });
  latest.current = { actions, signedIn };
  useEffect(() => {
    const handler = (on: "down" | "up") => (e: KeyboardEvent) => {
      const { actions: a, signedIn: s } = latest.current;
      runKeyBindings(TIMELINE_KEYS, e, on, { signedIn: s, editing: editableTarget(e) }, a);
    };
    const down = handler("down");
    const up = handler("up");
    window.addEventListener("keydown", down);
    window.addEventListener("keyup", up);
    return () => {
      window.removeEventListener("keydown", down);
      window.removeEventListener("keyup", up);
    };
  }, []);
}
