// The round account button at the right of the header and the card it opens:
// the signed-in person's own settings, the team settings an admin may change,
// and "Log out". Each setting calls a handler of the timeline screen.

import { useCallback, useRef, useState } from "react";
import type { TimeFormat } from "../clock/formats";
import type { Theme } from "../theme/theme";
import type { SessionUser, TeamHolidays } from "../transport/records";
import type { DayEdgeResult } from "./accountActions";
import { AccountCard } from "./AccountCard";
import type { DayEdgeMessage } from "./DayEdgeSetting";

export interface AccountPanelProps {
  user: SessionUser;
  name?: string;
  role?: string;
  onRename?: (name: string) => Promise<string | null>;
  onRole?: (role: string) => Promise<string | null>;
  onPhoto?: (dataUrl: string) => void;
  timeZone: { value: string; onChange: (zone: string) => void };
  formats: { time: TimeFormat; onChange: (time: TimeFormat) => void };
  /** Hours on the timeline, or whole days. */
  view: { hours: boolean; onChange: (hours: boolean) => void };
  myDayEdge?: { value: number; fromDay: number; onChange: (minutes: number) => Promise<DayEdgeResult> };
  planningEdge?: { value: number; onChange: (minutes: number) => void };
  theme: { value: Theme; onChange: (theme: Theme) => void };
  holidays?: { value: TeamHolidays; people: readonly { id: string; name: string }[]; onChange: (next: TeamHolidays) => void };
  onLogout: () => void;
}

function Initial({ name, px }: { name: string; px: number }) {
  return (
    <span className="flex size-full items-center justify-center bg-[#8C8F99] font-semibold text-white" style={{ fontSize: px / 2.6 }}>
      {([...name.trim()][0] ?? "?").toUpperCase()}
    </span>
  );
}

export function AccountPanel(props: AccountPanelProps) {
  const { user } = props;
  const buttonRef = useRef<HTMLButtonElement>(null);
  const [open, setOpen] = useState(false);
  // Kept while the card is closed: it reports the last change of the day edge.
  const [edgeMessage, setEdgeMessage] = useState<DayEdgeMessage>(null);
  const close = useCallback((refocus: boolean) => {
    setOpen(false);
    if (refocus) buttonRef.current?.focus();
  }, []);

  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        aria-label={`Account: ${user.displayName}`}
        aria-expanded={open}
        onClick={() => setOpen((v) => !v)}
        className="size-10 shrink-0 cursor-pointer overflow-hidden rounded-full"
      >
        {user.avatarUrl ? <img src={user.avatarUrl} alt="" className="size-full object-cover" /> : <Initial name={user.displayName} px={40} />}
      </button>
      {open && <AccountCard {...props} buttonRef={buttonRef} close={close} edgeMessage={edgeMessage} setEdgeMessage={setEdgeMessage} />}
    </>
  );
}
