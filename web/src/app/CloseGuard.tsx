import { useEffect, useRef, useState } from "react";
import { pageShellChannel } from "../transport/invoke";
import { ConfirmDialog } from "../ui/ConfirmDialog";
import { CLOSE_GUARD_MESSAGE, CLOSE_GUARD_SUBTITLE, confirmClose, startCloseGuard } from "./closeGuard";

const CORNER_WIDTH = 48;

/**
 * Asks before the window closes while `active` (auto-sync is set up), since
 * auto-sync runs only while the page is open. Inside the desktop shell only.
 */
export function CloseGuard({ active }: { active: boolean }) {
  const shell = pageShellChannel();
  const activeRef = useRef(active);
  const [asking, setAsking] = useState(false);

  useEffect(() => {
    activeRef.current = active;
  }, [active]);

  useEffect(() => {
    if (!shell) return;
    return startCloseGuard(shell, { isActive: () => activeRef.current, ask: () => setAsking(true) });
  }, [shell]);

  if (!shell || !asking) return null;
  // Opens below the window's top-right corner, where the close button is.
  const anchor = { left: window.innerWidth - CORNER_WIDTH, top: 0, width: CORNER_WIDTH, height: 0 };
  return (
    <ConfirmDialog
      open
      message={CLOSE_GUARD_MESSAGE}
      subtitle={CLOSE_GUARD_SUBTITLE}
      anchor={anchor}
      onYes={() => {
        setAsking(false);
        confirmClose(shell);
      }}
      onCancel={() => setAsking(false)}
    />
  );
}
