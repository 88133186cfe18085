// The app zone of the last visit, kept in local storage: the timeline's
// calendar starts with it, so that the first frame is laid in the zone the
// team setting will most likely confirm, and the clock has its data warm.

import { DEFAULT_ZONE } from "../../clock/zonedClock";
import { safeStorage } from "../../lib/storage";

const ZONE_KEY = "tidemarrow.timeZone";

export function rememberedZone(): string {
  const stored = safeStorage.get(ZONE_KEY)?.trim();
  return stored ? stored : DEFAULT_ZONE;
}

export function rememberZone(zone: string): void {
  if (safeStorage.get(ZONE_KEY) !== zone) safeStorage.set(ZONE_KEY, zone);
}
