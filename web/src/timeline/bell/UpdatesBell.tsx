// The updates bell in the header bar: the unread badge and the panel of feed
// items, each with links that bring its tasks into view. The timeline screen
// owns the items and the actions; the bell keeps only its panel's state and
// which items' tasks were not found.

import { Bell, Trash2, X } from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { createPortal } from "react-dom";
import type { UpdateItem, UpdateRef } from "../../transport/records";
import { ConfirmDialog } from "../../ui/ConfirmDialog";
import {
  badgeText,
  bellLabel,
  dotColour,
  entryLines,
  entryTime,
  kindText,
  linkText,
  panelLeft,
  panelTop,
  PANEL_WIDTH,
  unreadCount,
  type PiecePick,
} from "./feedItems";

export interface UpdatesBellProps {
  items: readonly UpdateItem[];
  /** Zoned now, for the relative deadline texts. */
  now: () => number;
  /** Brings the task's piece into view; false when the task is not on the timeline. */
  onLocate: (item: UpdateItem, ref: UpdateRef, pick: PiecePick) => boolean;
  onDelete: (item: UpdateItem) => void;
  onDeleteAll?: () => void;
}

const PANEL_Z = 2147483646;

export function UpdatesBell({ items, now, onLocate, onDelete, onDeleteAll }: UpdatesBellProps) {
  const [open, setOpen] = useState(false);
  const [confirmAll, setConfirmAll] = useState(false);
  const [notFound, setNotFound] = useState<ReadonlySet<string>>(() => new Set());
  const bellRef = useRef<HTMLButtonElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const unread = unreadCount(items);
  const badge = badgeText(unread);

  const close = useCallback(() => {
    setOpen(false);
    setConfirmAll(false);
  }, []);

  useLayoutEffect(() => {
    if (!open) return;
    const update = () => {
      const bell = bellRef.current?.getBoundingClientRect();
      if (!bell) return;
      const width = panelRef.current?.offsetWidth ?? PANEL_WIDTH;
      setPlace({ left: panelLeft(bell.left, window.innerWidth, width), top: panelTop(bell.bottom) });
    };
    update();
    window.addEventListener("resize", update);
    return () => window.removeEventListener("resize", update);
  }, [open]);

  useEffect(() => {
    if (!open) return;
    // A confirmation's own Escape stops at its card; this one closes the panel.
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") close();
    };
    const onPress = (e: PointerEvent) => {
      const target = e.target as Element | null;
      if (!target) return;
      if (panelRef.current?.contains(target) || bellRef.current?.contains(target)) return;
      if (target.closest("[data-popup]")) return;
      close();
    };
    document.addEventListener("keydown", onKey);
    document.addEventListener("pointerdown", onPress, true);
    return () => {
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("pointerdown", onPress, true);
    };
  }, [open, close]);

  const locate = (item: UpdateItem, ref: UpdateRef, pick: PiecePick) => {
    const found = onLocate(item, ref, pick);
    setNotFound((cur) => {
      if (found === !cur.has(item.id)) return cur;
      const next = new Set(cur);
      if (found) next.delete(item.id);
      else next.add(item.id);
      return next;
    });
  };

  return (
    <>
      <button
        ref={bellRef}
        type="button"
        data-icon="updates-bell"
        aria-label={bellLabel(unread)}
        aria-expanded={open}
        aria-haspopup="dialog"
        onClick={() => (open ? close() : setOpen(true))}
        className="relative flex h-8 w-8 cursor-pointer items-center justify-center rounded-[4px] text-[var(--qv-9D9FBE)] hover:text-[var(--qv-FFFFFF)]"
      >
        <Bell size={18} aria-hidden="true" />
        {badge && (
          <span
            data-bell-badge=""
            className="absolute -right-1 -top-1 flex h-4 min-w-4 items-center justify-center rounded-full bg-[#E5484D] px-1 text-[10px] font-bold leading-none text-white"
          >
            {badge}
          </span>
        )}
      </button>
      {open &&
        createPortal(
          <div
            ref={panelRef}
            role="dialog"
            aria-label="Updates"
            data-updates-panel=""
            className="fixed flex flex-col overflow-hidden rounded-[4px] border border-[var(--qv-border-strong)] bg-[var(--qv-212631)] font-manrope text-[var(--qv-FFFFFF)] backdrop-blur-[24px]"
            style={{
              width: PANEL_WIDTH,
              maxWidth: "calc(100vw - 16px)",
              maxHeight: "70vh",
              left: place?.left ?? 0,
              top: place?.top ?? 0,
              visibility: place ? "visible" : "hidden",
              zIndex: PANEL_Z,
            }}
          >
            <div className="flex items-center gap-2 px-4 py-3">
              <div className="flex-1 text-[16px] font-semibold">Updates</div>
              {items.length > 0 && onDeleteAll && (
                <button
                  type="button"
                  aria-label="Delete all updates"
                  title="Delete all"
                  onClick={() => setConfirmAll(true)}
                  className="cursor-pointer text-[var(--qv-9D9FBE)] hover:text-[var(--qv-FFFFFF)]"
                >
                  <Trash2 size={16} />
                </button>
              )}
              <button type="button" aria-label="Close" onClick={close} className="cursor-pointer text-[var(--qv-9D9FBE)] hover:text-[var(--qv-FFFFFF)]">
                <X size={16} />
              </button>
            </div>
            <div className="min-h-0 flex-1 overflow-y-auto">
              {items.length === 0 ? (
                <div className="px-4 pb-4 text-[14px] text-[var(--qv-9D9FBE)]">No updates</div>
              ) : (
                items.map((item) => (
                  <UpdateEntry
                    key={item.id}
                    item={item}
                    now={now()}
                    missing={notFound.has(item.id)}
                    onLocate={(ref, pick) => locate(item, ref, pick)}
                    onDelete={() => onDelete(item)}
                  />
                ))
              )}
            </div>
          </div>,
          document.body,
        )}
      <ConfirmDialog
        open={open && confirmAll}
        message="Delete all updates?"
        subtitle="This action can't be undone."
        anchor={panelRef.current}
        onYes={() => {
          setConfirmAll(false);
          onDeleteAll?.();
        }}
        onCancel={() => setConfirmAll(false)}
      />
    </>
  );
}

function UpdateEntry({
  item,
  now,
  missing,
  onLocate,
  onDelete,
}: {
  item: UpdateItem;
  now: number;
  missing: boolean;
  onLocate: (ref: UpdateRef, pick: PiecePick) => void;
  onDelete: () => void;
}) {
  return (
    <div data-update-id={item.id} data-update-read={item.read ? "" : undefined} className="group border-t border-[var(--qv-3D4657)] px-4 py-3 text-[14px]">
      <div className="flex items-center gap-2">
        {!item.read && <span aria-label="New" role="img" className="h-2 w-2 shrink-0 rounded-full" style={{ background: dotColour(item.kind) }} />}
        <span className="flex-1 text-[12px] uppercase text-[var(--qv-9D9FBE)]">{kindText(item.kind)}</span>
        <span className="text-[12px] text-[var(--qv-9D9FBE)]">{entryTime(item.createdAt)}</span>
        <button
          type="button"
          aria-label="Delete update"
          title="Delete"
          onClick={onDelete}
          className="cursor-pointer text-[var(--qv-9D9FBE)] opacity-0 hover:text-[var(--qv-FFFFFF)] focus:opacity-100 group-focus-within:opacity-100 group-hover:opacity-100"
        >
          <Trash2 size={14} />
        </button>
      </div>
      {entryLines(item, now).map((line, i) => (
        <div key={i} className="mt-1 leading-5 text-[var(--qv-FFFFFF)]">
          {line.map((part, j) =>
            typeof part === "string" ? (
              <span key={j}>{part}</span>
            ) : (
              <TaskLinkText key={j} text={linkText(part.ref)} onLocate={() => onLocate(part.ref, part.pick)} />
            ),
          )}
        </div>
      ))}
      {missing && <div className="mt-1 text-[12px] text-[#FF6B6B]">Task no longer on the timeline</div>}
    </div>
  );
}

function TaskLinkText({ text, onLocate }: { text: string; onLocate: () => void }) {
  const onKeyDown = (e: ReactKeyboardEvent) => {
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      onLocate();
    }
  };
  return (
    <span
      role="link"
      tabIndex={0}
      title="Show on the timeline"
      onClick={onLocate}
      onKeyDown={onKeyDown}
      className="cursor-pointer font-semibold text-[#00A49D] underline-offset-2 hover:underline"
    >
      {text}
    </span>
  );
}
