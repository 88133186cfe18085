// The slot's status at the card's top left: its dot and name, and the list
// of statuses the slot may move to. Offline time has no list.

import { ChevronDown } from "lucide-react";
import type { RefObject } from "react";
import type { Slot, SlotStatus } from "../transport/records";
import { STATUS_DISPLAY } from "../theme/statusStyle";
import { STATUS_DOTS, statusChoices, statusLabel } from "./slotFacts";

const STATUS_NAMES = Object.fromEntries(Object.entries(STATUS_DISPLAY).map(([k, v]) => [k, v.name])) as Record<SlotStatus, string>;

function Dot({ colour }: { colour: string }) {
  return <span className="inline-block size-4 shrink-0 rounded-full" style={{ background: colour }} />;
}

export interface StatusPickerProps {
  slot: Slot;
  /** The list's own area: a press outside it closes the list. */
  areaRef: RefObject<HTMLDivElement | null>;
  open: boolean;
  setOpen: (change: (open: boolean) => boolean) => void;
  onPick: (status: SlotStatus) => void;
}

export function StatusPicker({ slot, areaRef, open, setOpen, onPick }: StatusPickerProps) {
  const offline = slot.delta !== "";
  const dot = offline ? STATUS_DOTS.offline : STATUS_DOTS[slot.status];
  return (
    <div ref={areaRef} className="relative">
      <button type="button" className="flex cursor-pointer items-center gap-2 text-[14px]" onClick={() => !offline && setOpen((o) => !o)}>
        <Dot colour={dot} />
        {statusLabel(slot, STATUS_NAMES)}
        {!offline && <ChevronDown size={14} />}
      </button>
      {open && (
        <div
          role="listbox"
          className="absolute left-0 z-[2] w-[160px] overflow-hidden rounded-[4px] border border-[var(--qv-border-strong)] bg-[var(--qv-212631)]"
          style={{ top: "calc(100% + 8px)" }}
        >
          {statusChoices(slot).map((s) => (
            <button
              key={s}
              type="button"
              role="option"
              aria-selected={false}
              className="flex h-11 w-full cursor-pointer items-center gap-2 border-b border-[var(--qv-3D4657)] px-3 text-left text-[14px] hover:bg-[rgb(var(--qv-tint)/0.06)]"
              onClick={() => {
                setOpen(() => false);
                onPick(s);
              }}
            >
              <Dot colour={STATUS_DOTS[s]} />
              {STATUS_NAMES[s]}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
