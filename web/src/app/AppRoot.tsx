import { DesignFixtures, DRAWN_UNITS } from "../fixtures/DesignFixtures";
import { overlayUnit } from "../fixtures/designFixtures";
import { SessionGate } from "./SessionGate";

// Read once, as the page starts: a design fixture is drawn instead of the app.
const overlay = overlayUnit(typeof location === "undefined" ? null : new URLSearchParams(location.search).get("overlay"), DRAWN_UNITS);

export function AppRoot() {
  if (overlay) return <DesignFixtures unit={overlay} />;
  return <SessionGate />;
}
