// The storage migration runs before any module reads a preference.
import "./app/migrateFirst";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./app/AppRoot";
import { CrashScreen } from "./app/CrashScreen";
import { runStartupUpdate } from "./app/startupUpdate";
import { zonedNow } from "./clock/zonedClock";
import { rememberedZone } from "./timeline/store/rememberedZone";
import { applyTheme, storedTheme } from "./theme/theme";
import { pageShellChannel } from "./transport/invoke";
import { installAnchorTracking } from "./ui/lastAnchor";
import "./theme/index.css";

applyTheme(storedTheme());
// Not waited for: nothing on the page depends on it.
void runStartupUpdate(pageShellChannel());
installAnchorTracking();
// The first reading of the app zone's clock loads its time-zone data, a long
// task: done while the page idles (the sign-in screen waits), not as the
// timeline opens and is about to ask for the snapshot.
const warmClock = () => void zonedNow(rememberedZone());
if (typeof requestIdleCallback === "function") requestIdleCallback(warmClock);
else setTimeout(warmClock, 0);

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <CrashScreen>
      <AppRoot />
    </CrashScreen>
  </StrictMode>,
);
