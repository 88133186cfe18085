// The now marker's clock, read every 30 seconds; a design screen's stays at
// the moment it shows.

import { useEffect, useState } from "react";

export function useNowClock(now: () => number, fixedMs: number | null): number {
  const [nowMs, setNowMs] = useState(() => fixedMs ?? now());
  useEffect(() => {
    if (fixedMs != null) return;
    const id = setInterval(() => setNowMs(now()), 30_000);
    return () => clearInterval(id);
  }, [now, fixedMs]);
  return fixedMs ?? nowMs;
}
