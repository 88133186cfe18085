// The small menu of a right-clicked Offline bar: split it at the pointer,
// merge it with a touching Offline slot, or apply its day to the days ahead.
// It only shows the choices and reports the one taken.

import { ArrowLeftToLine, ArrowRightToLine, CalendarRange, Scissors } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { nextEnabled, OFFLINE_MENU_WIDTH, offlineMenuPlace, type OfflineMenuState } from "../view/offlineMenu";

export interface OfflineMenuProps {
  menu: OfflineMenuState;
  onClose: () => void;
  onSplit: (slotId: string, at: number) => void;
  onMerge: (slotId: string, otherId: string) => void;
  onApply: (slotId: string) => void;
}

interface Item {
  key: string;
  label: string;
  icon: ReactNode;
  title?: string;
  disabled?: boolean;
  run: () => void;
}

const ICON = 16;

export function OfflineMenu({ menu, onClose, onSplit, onMerge, onApply }: OfflineMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const { slotId, splitAt, leftId, rightId } = menu;

  const items: Item[] = [
    {
      key: "split",
      label: splitAt == null ? "Split here" : `Split at ${menu.splitLabel}`,
      icon: <Scissors size={ICON} />,
      title: splitAt == null ? "Too close to the edge to split" : undefined,
      disabled: splitAt == null,
      run: () => splitAt != null && onSplit(slotId, splitAt),
    },
  ];
  if (leftId) items.push({ key: "left", label: "Merge with left", icon: <ArrowLeftToLine size={ICON} />, run: () => onMerge(slotId, leftId) });
  if (rightId) items.push({ key: "right", label: "Merge with right", icon: <ArrowRightToLine size={ICON} />, run: () => onMerge(slotId, rightId) });
  const applyItem: Item = {
    key: "apply",
    label: "Apply for future",
    icon: <CalendarRange size={ICON} />,
    title: "This day's Offline slots on every working day from tomorrow on",
    run: () => onApply(slotId),
  };
  const all = [...items, applyItem];
  const enabled = all.map((i) => !i.disabled);

  useLayoutEffect(() => {
    const height = ref.current?.offsetHeight ?? 0;
    setPlace(offlineMenuPlace({ x: menu.x, y: menu.y }, { width: window.innerWidth, height: window.innerHeight }, height));
  }, [menu.x, menu.y]);

  const buttons = () => [...(ref.current?.querySelectorAll<HTMLButtonElement>('[role="menuitem"]') ?? [])];
  // On opening, the first enabled item takes the focus.
  useEffect(() => {
    const first = nextEnabled(enabled, -1, 1);
    if (first >= 0) buttons()[first]?.focus();
    // Only a newly opened menu moves the focus.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [slotId, menu.x, menu.y]);

  useEffect(() => {
    const press = (e: PointerEvent) => {
      if (!ref.current?.contains(e.target as Node)) onClose();
    };
    const blur = () => onClose();
    window.addEventListener("pointerdown", press, true);
    window.addEventListener("blur", blur);
    return () => {
      window.removeEventListener("pointerdown", press, true);
      window.removeEventListener("blur", blur);
    };
  }, [onClose]);

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      onClose();
      return;
    }
    if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
    e.preventDefault();
    const list = buttons();
    const at = list.findIndex((b) => b === document.activeElement);
    const next = nextEnabled(enabled, at < 0 ? -1 : at, e.key === "ArrowDown" ? 1 : -1);
    if (next >= 0) list[next]?.focus();
  };

  const button = (item: Item) => (
    <button
      key={item.key}
      type="button"
      role="menuitem"
      disabled={item.disabled}
      title={item.title}
      onClick={() => {
        if (item.disabled) return;
        onClose();
        item.run();
      }}
      className="flex h-11 w-full cursor-pointer items-center gap-2 px-3 text-left text-[14px] leading-5 text-[var(--qv-FFFFFF)] outline-none hover:bg-[rgb(var(--qv-tint)/0.06)] focus-visible:bg-[rgb(var(--qv-tint)/0.08)] disabled:cursor-default disabled:opacity-40"
    >
      <span className="flex shrink-0 items-center justify-center" style={{ width: ICON, height: ICON }}>
        {item.icon}
      </span>
      <span className="truncate">{item.label}</span>
    </button>
  );

  return createPortal(
    <div
      ref={ref}
      role="menu"
      aria-label="Offline slot"
      data-options-menu=""
      data-offline-menu=""
      className="fixed overflow-hidden rounded-[4px] border border-[var(--qv-border-strong)] bg-[var(--qv-212631)] font-manrope"
      style={{ width: OFFLINE_MENU_WIDTH, left: place?.left ?? -9999, top: place?.top ?? -9999, zIndex: 2147483647 }}
      onKeyDown={onKeyDown}
      onContextMenu={(e) => e.preventDefault()}
    >
      {items.map(button)}
      <div role="separator" className="h-px bg-[var(--qv-border-strong)]" />
      {button(applyItem)}
    </div>,
    document.body,
  );
}
