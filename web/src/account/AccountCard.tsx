// The account card under the account button: who is signed in, their
// photo, name and position, their settings and the team's, and "Log out".
// It is placed under the button and closes on a press outside or Escape.

import { LogOut, X } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { selectListOpen } from "../ui/SearchableSelect";
import { AccountIdentity } from "./AccountIdentity";
import type { AccountPanelProps } from "./AccountPanel";
import { AccountSettings } from "./AccountSettings";
import { CARD_WIDTH, placeCard } from "./cardPlacement";
import type { DayEdgeMessage } from "./DayEdgeSetting";
import { HolidaysEditor } from "./HolidaysEditor";

export interface CardProps extends AccountPanelProps {
  buttonRef: React.RefObject<HTMLButtonElement | null>;
  close: (refocus: boolean) => void;
  edgeMessage: DayEdgeMessage;
  setEdgeMessage: (m: DayEdgeMessage) => void;
}

export function AccountCard(p: CardProps) {
  const { user, buttonRef, close } = p;
  const cardRef = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);

  useLayoutEffect(() => {
    const update = () => {
      const b = buttonRef.current?.getBoundingClientRect();
      const card = cardRef.current;
      if (!b || !card) return;
      setPlace(placeCard(b, card.offsetHeight, { width: window.innerWidth, height: window.innerHeight }));
    };
    update();
    window.addEventListener("resize", update);
    return () => window.removeEventListener("resize", update);
  }, [buttonRef]);

  useEffect(() => {
    const onDown = (e: PointerEvent) => {
      const t = e.target as Element;
      if (cardRef.current?.contains(t) || buttonRef.current?.contains(t) || t.closest?.("[data-select-list]")) return;
      close(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented || selectListOpen()) return;
      close(true);
    };
    document.addEventListener("pointerdown", onDown, true);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onDown, true);
      document.removeEventListener("keydown", onKey);
    };
  }, [buttonRef, close]);

  return createPortal(
    <div
      ref={cardRef}
      role="dialog"
      aria-label="Account"
      data-options-menu=""
      data-account-card=""
      className="fixed flex flex-col overflow-y-auto rounded-[4px] border border-[var(--qv-border-strong)] bg-[var(--qv-212631)] font-manrope text-[var(--qv-FFFFFF)]"
      style={{
        width: CARD_WIDTH,
        maxHeight: "calc(100vh - 16px)",
        left: place?.left ?? 0,
        top: place?.top ?? 0,
        visibility: place ? "visible" : "hidden",
        zIndex: 2147483647,
      }}
    >
      <div className="flex h-11 shrink-0 items-center justify-between border-b border-[var(--qv-313949)] px-4 text-[14px]">
        <span className="truncate text-[var(--qv-9D9FBE)]">
          Signed in as <span className="text-[var(--qv-FFFFFF)]">{user.login || user.displayName}</span>
        </span>
        <button type="button" aria-label="Close" onClick={() => close(true)} className="cursor-pointer text-[var(--qv-9D9FBE)]">
          <X size={16} />
        </button>
      </div>

      <AccountIdentity user={user} name={p.name} role={p.role} onRename={p.onRename} onRole={p.onRole} onPhoto={p.onPhoto} />

      <AccountSettings {...p} />

      {p.holidays && <HolidaysEditor value={p.holidays.value} people={p.holidays.people} onChange={p.holidays.onChange} />}

      <button
        type="button"
        onClick={() => {
          close(false);
          p.onLogout();
        }}
        className="flex h-11 shrink-0 cursor-pointer items-center gap-2 border-t border-[var(--qv-313949)] px-4 text-left text-[14px] text-[var(--qv-FFFFFF)]"
      >
        <LogOut size={16} />
        Log out
      </button>
    </div>,
    document.body,
  );
}
