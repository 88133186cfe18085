// The card's top right: the more-actions menu (delete, copy link), the lock
// and the close button. Offline time can be neither deleted nor locked.

import { Link as LinkIcon, Lock, LockOpen, MoreHorizontal, Trash2, X } from "lucide-react";
import type { RefObject } from "react";
import type { Slot } from "../transport/records";
import { OptionsMenu } from "./OptionsMenu";

export interface SlotActionsProps {
  slot: Slot;
  /** The menu's own area: a press outside it closes the menu. */
  areaRef: RefObject<HTMLDivElement | null>;
  menuOpen: boolean;
  setMenuOpen: (change: (open: boolean) => boolean) => void;
  /** Asks whether to delete the slot. */
  onAskDelete: () => void;
  onLock: (locked: boolean) => void;
  onClose: () => void;
}

export function SlotActions({ slot, areaRef, menuOpen, setMenuOpen, onAskDelete, onLock, onClose }: SlotActionsProps) {
  const offline = slot.delta !== "";
  return (
    <div ref={areaRef} className="relative flex items-center gap-6">
      <button type="button" aria-label="More actions" className="cursor-pointer text-[var(--qv-9D9FBE)]" onClick={() => setMenuOpen((o) => !o)}>
        <MoreHorizontal size={20} />
      </button>
      {menuOpen && (
        <OptionsMenu
          align="right"
          items={[
            offline
              ? { label: "Offline slots can't be deleted", icon: <Trash2 size={20} />, disabled: true }
              : { label: "Delete", icon: <Trash2 size={20} />, onSelect: () => (setMenuOpen(() => false), onAskDelete()) },
            { label: "Copy link", icon: <LinkIcon size={20} />, disabled: true },
          ]}
        />
      )}
      {!offline && (
        <button
          type="button"
          aria-label={slot.locked ? "Unlock slot" : "Lock slot"}
          aria-pressed={slot.locked}
          title={slot.locked ? "Locked: can't be moved or resized. Click to unlock" : "Lock: keep this slot in place"}
          className="cursor-pointer text-[var(--qv-9D9FBE)]"
          onClick={() => onLock(!slot.locked)}
        >
          {slot.locked ? <Lock size={20} /> : <LockOpen size={20} />}
        </button>
      )}
      <button type="button" aria-label="Close" className="cursor-pointer text-[var(--qv-9D9FBE)]" onClick={onClose}>
        <X size={20} />
      </button>
    </div>
  );
}
