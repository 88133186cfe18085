// The round account button at the right of the header and the card it opens:
// the signed-in person's own settings, the team settings an admin may change,
// and "Log out". Each setting calls a handler of the timeline screen.

import { LogOut, Upload, X } from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { formatMinutes, type TimeFormat } from "../clock/formats";
import { matchesZoneQuery, timeZoneOptions } from "../clock/zoneOptions";
import { readPhoto } from "../people/readPhoto";
import { TimePicker } from "../people/TimePicker";
import { minutesText, readClock } from "../people/timeOptions";
import type { Theme } from "../theme/theme";
import type { SessionUser, TeamHolidays } from "../transport/records";
import { SearchableSelect, selectListOpen } from "../ui/SearchableSelect";
import type { DayEdgeResult } from "./accountActions";
import { CARD_WIDTH, placeCard } from "./cardPlacement";
import { dayText } from "./dayEdge";
import { HolidaysEditor } from "./HolidaysEditor";
import { InlineEditField } from "./InlineEditField";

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

const TIME_FORMATS = [
  { value: "24", label: "24 hours (15:45)" },
  { value: "12", label: "12 hours (3:45 PM)" },
];
const THEMES = [
  { value: "light", label: "Light" },
  { value: "dark", label: "Dark" },
];
const VIEWS = [
  { value: "days", label: "Days" },
  { value: "hours", label: "Hours" },
];

type DayEdgeMessage = { kind: "error" | "saved"; text: string } | null;

function Initial({ name, px }: { name: string; px: number }) {
  return (
    <span className="flex size-full items-center justify-center bg-[#8C8F99] font-semibold text-white" style={{ fontSize: px / 2.6 }}>
      {([...name.trim()][0] ?? "?").toUpperCase()}
    </span>
  );
}

function Row({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="flex items-start gap-2">
      <span className="w-[104px] shrink-0 pt-[6px] text-[14px] text-[var(--qv-9D9FBE)]">{label}</span>
      <div className="flex min-w-0 flex-1 flex-col gap-1">{children}</div>
    </div>
  );
}

/** A time field over a minute count, calling back only when the minutes change. */
function MinutesField({ value, onChange, label }: { value: number; onChange: (minutes: number) => void; label: string }) {
  return (
    <TimePicker
      value={minutesText(value)}
      ariaLabel={label}
      onChange={(text) => {
        const m = readClock(text);
        if (m != null && m !== value) onChange(m);
      }}
    />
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

interface CardProps extends AccountPanelProps {
  buttonRef: React.RefObject<HTMLButtonElement | null>;
  close: (refocus: boolean) => void;
  edgeMessage: DayEdgeMessage;
  setEdgeMessage: (m: DayEdgeMessage) => void;
}

function AccountCard(p: CardProps) {
  const { user, buttonRef, close } = p;
  const cardRef = useRef<HTMLDivElement>(null);
  const fileRef = useRef<HTMLInputElement>(null);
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

  const zoneOptions = useMemo(() => timeZoneOptions(p.timeZone.value), [p.timeZone.value]);
  const photo = user.avatarUrl;
  const displayName = p.name ?? user.displayName;
  const edge = p.myDayEdge;
  const fromText = edge ? dayText(edge.fromDay) : "";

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

      <div className="flex items-center gap-4 p-4">
        <button
          type="button"
          aria-label={photo ? "Change photo" : "Add photo"}
          disabled={!p.onPhoto}
          onClick={() => fileRef.current?.click()}
          className="group relative size-20 shrink-0 cursor-pointer overflow-hidden rounded-full disabled:cursor-default"
        >
          {photo ? (
            <>
              <img src={photo} alt="" className="size-full object-cover" />
              <span className="absolute inset-0 hidden items-center justify-center bg-black/50 group-hover:flex">
                <Upload size={20} />
              </span>
            </>
          ) : (
            <span className="flex size-full items-center justify-center bg-[#8C8F99]">
              <Upload size={20} />
            </span>
          )}
        </button>
        <input
          ref={fileRef}
          type="file"
          accept="image/*"
          hidden
          onChange={(e) => {
            const file = e.target.files?.[0];
            e.target.value = "";
            // A file that is not an image is ignored.
            if (file && p.onPhoto) readPhoto(file).then(p.onPhoto, () => {});
          }}
        />
        <div className="flex min-w-0 flex-1 flex-col gap-1">
          <InlineEditField label="Name" value={displayName} placeholder="Your Name" maxLength={80} required className="text-[18px]" onSave={p.onRename} />
          <InlineEditField
            label="Position"
            value={p.role ?? ""}
            placeholder="Position"
            maxLength={60}
            className="text-[14px] text-[var(--qv-9D9FBE)]"
            onSave={p.onRole}
          />
        </div>
      </div>

      <div className="flex flex-col gap-3 border-t border-[var(--qv-313949)] p-4">
        <Row label="Timezone">
          <SearchableSelect
            value={p.timeZone.value}
            options={zoneOptions}
            onChange={p.timeZone.onChange}
            ariaLabel="Timezone"
            placeholder="Country, city or GMT"
            matches={matchesZoneQuery}
          />
        </Row>
        <Row label="Time format">
          <SearchableSelect
            value={p.formats.time}
            options={TIME_FORMATS}
            searchable={false}
            ariaLabel="Time format"
            onChange={(v) => p.formats.onChange(v === "12" ? "12" : "24")}
          />
        </Row>
        <Row label="Timeline view">
          <SearchableSelect
            value={p.view.hours ? "hours" : "days"}
            options={VIEWS}
            searchable={false}
            ariaLabel="Timeline view"
            onChange={(v) => {
              if ((v === "hours") !== p.view.hours) p.view.onChange(v === "hours");
            }}
          />
        </Row>
        {edge && (
          <Row label="My day edge">
            <MinutesField
              value={edge.value}
              label="My day edge"
              onChange={(minutes) => {
                p.setEdgeMessage(null);
                void edge.onChange(minutes).then((r) =>
                  p.setEdgeMessage(
                    "error" in r
                      ? { kind: "error", text: r.error }
                      : { kind: "saved", text: `Saved: your day starts at ${formatMinutes(minutes)} from ${dayText(r.savedFrom)}.` },
                  ),
                );
              }}
            />
            {p.edgeMessage?.kind === "error" && (
              <div role="alert" className="text-[12px] text-[#FF6B6B]">
                {p.edgeMessage.text}
              </div>
            )}
            {p.edgeMessage?.kind === "saved" && (
              <div role="status" className="text-[12px] text-[#00A49D]">
                {p.edgeMessage.text}
              </div>
            )}
            {!p.edgeMessage && <div className="text-[12px] text-[var(--qv-9D9FBE)]">Applies from {fromText} (today's workday has already started).</div>}
            <div className="text-[12px] text-[var(--qv-9D9FBE)]">This boundary marks where your workday starts and must end. Your work must never cross it.</div>
          </Row>
        )}
        {p.planningEdge && (
          <Row label="Breaks planning">
            <MinutesField value={p.planningEdge.value} label="Breaks planning" onChange={p.planningEdge.onChange} />
            <div className="text-[12px] text-[var(--qv-9D9FBE)]">After this daily cutoff in your time zone, the team can't change offline periods.</div>
          </Row>
        )}
        <Row label="App theme">
          <SearchableSelect
            value={p.theme.value}
            options={THEMES}
            searchable={false}
            ariaLabel="App theme"
            onChange={(v) => p.theme.onChange(v === "light" ? "light" : "dark")}
          />
        </Row>
      </div>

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
