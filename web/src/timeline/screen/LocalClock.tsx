import { memo, useEffect, useState } from "react";
import { useAppZone } from "./appZoneContext";
import { formatMinutes } from "../../clock/formats";

// One formatter per zone (null: a zone the browser does not know); building
// one costs far more than using it, and every row asks on each redraw.
const formatters = new Map<string, Intl.DateTimeFormat | null>();

function wallMinutes(zone: string): number | null {
  let f = formatters.get(zone);
  if (f === undefined) {
    try {
      f = new Intl.DateTimeFormat("en-US", { timeZone: zone, hourCycle: "h23", hour: "numeric", minute: "numeric" });
    } catch {
      f = null;
    }
    formatters.set(zone, f);
  }
  if (!f) return null;
  const parts = f.formatToParts(new Date());
  const h = Number(parts.find((p) => p.type === "hour")?.value ?? 0) % 24;
  const m = Number(parts.find((p) => p.type === "minute")?.value ?? 0);
  return h * 60 + m;
}

/** The person's wall-clock time, redrawn every 15 seconds. */
export const LocalClock = memo(function LocalClock({ zone }: { zone: string }) {
  const appZone = useAppZone();
  const z = zone.trim() || appZone;
  const [, tick] = useState(0);
  useEffect(() => {
    const id = setInterval(() => tick((n) => n + 1), 15_000);
    return () => clearInterval(id);
  }, []);
  const minutes = wallMinutes(z);
  if (minutes == null) return null;
  return (
    <span data-local-clock="" title={`Local time (${z})`} className="shrink-0 text-[var(--qv-696E8C)]">
      ({formatMinutes(minutes)})
    </span>
  );
});
