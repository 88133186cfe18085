// The storage migration runs before any module reads a preference.
import "./app/migrateFirst";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./app/AppRoot";
import { CrashScreen } from "./app/CrashScreen";
import { runStartupUpdate } from "./app/startupUpdate";
import { applyTheme, storedTheme } from "./theme/theme";
import { pageShellChannel } from "./transport/invoke";
import { installAnchorTracking } from "./ui/lastAnchor";
import "./theme/index.css";

applyTheme(storedTheme());
// Not waited for: nothing on the page depends on it.
void runStartupUpdate(pageShellChannel());
installAnchorTracking();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <CrashScreen>
      <AppRoot />
    </CrashScreen>
  </StrictMode>,
);
