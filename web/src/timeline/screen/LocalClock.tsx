import { useEffect, useState } from "react";
import { currentZone } from "../../clock/zonedClock";
import { formatMinutes } from "../../clock/formats";

function wallMinutes(zone: string): number | null {
  try {
    const parts = new Intl.DateTimeFormat("en-US", { timeZone: zone, hourCycle: "h23", hour: "numeric", minute: "numeric" }).formatToParts(new Date());
    const h = Number(parts.find((p) => p.type === "hour")?.value ?? 0) % 24;
    const m = Number(parts.find((p) => p.type === "minute")?.value ?? 0);
    return h * 60 + m;
  } catch {
    return null;
  }
}

/** The person's wall-clock time, redrawn every 15 seconds. */
export function LocalClock({ zone }: { zone: string }) {
  const z = zone.trim() || currentZone();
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
}
