// One minute after the back end reports a hole, the screen asks to close it,
// unless a gesture or a dialog is under way: then it waits another minute.

import { useEffect, useRef } from "react";

const HOLE_WAIT_MS = 60_000;

export function useHoleTimers(holes: readonly string[] | undefined, busy: () => boolean, close: (id: string) => void): void {
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>>());
  const latest = useRef({ busy, close });
  latest.current = { busy, close };

  useEffect(() => {
    const map = timers.current;
    const arm = (id: string) => {
      map.set(
        id,
        setTimeout(() => {
          if (latest.current.busy() || document.querySelector('[role="dialog"]')) {
            arm(id);
            return;
          }
          map.delete(id);
          latest.current.close(id);
        }, HOLE_WAIT_MS),
      );
    };
    const live = new Set(holes ?? []);
    for (const [id, t] of map) {
      if (!live.has(id)) {
        clearTimeout(t);
        map.delete(id);
      }
    }
    for (const id of live) if (!map.has(id)) arm(id);
  }, [holes]);

  useEffect(() => {
    const map = timers.current;
    return () => {
      map.forEach(clearTimeout);
      map.clear();
    };
  }, []);
}
