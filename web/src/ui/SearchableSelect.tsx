// A button that opens a list of options, with a search field on top when the
// list is searchable. The list is drawn on the top layer so no card clips it.

import { ChevronDown } from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { cn } from "../lib/cn";
import { placeList, stepHighlight } from "./selectList";

export interface SelectOption {
  value: string;
  label: string;
}

export interface SearchableSelectProps<O extends SelectOption> {
  value: string;
  options: readonly O[];
  onChange: (value: string) => void;
  placeholder?: string;
  ariaLabel?: string;
  matches?: (option: O, query: string) => boolean;
  searchable?: boolean;
  className?: string;
  disabled?: boolean;
}

const defaultMatches = (option: SelectOption, query: string) => option.label.toLowerCase().includes(query.trim().toLowerCase());

/** Whether a select's list is open on the page (cards leave Escape and outside presses to it then). */
export function selectListOpen(): boolean {
  return document.querySelector("[data-select-list]") != null;
}

export function SearchableSelect<O extends SelectOption>({
  value,
  options,
  onChange,
  placeholder = "Search",
  ariaLabel,
  matches = defaultMatches,
  searchable = true,
  className,
  disabled = false,
}: SearchableSelectProps<O>) {
  const buttonRef = useRef<HTMLButtonElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const rowsRef = useRef<HTMLUListElement>(null);
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [highlight, setHighlight] = useState(-1);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);

  const selected = options.find((o) => o.value === value) ?? null;
  const shown = useMemo(() => options.filter((o) => matches(o, query)), [options, matches, query]);

  const openList = useCallback(() => {
    setQuery("");
    const at = options.findIndex((o) => o.value === value);
    setHighlight(at >= 0 ? at : options.length > 0 ? 0 : -1);
    setPlace(null);
    setOpen(true);
  }, [options, value]);

  const close = useCallback((refocus: boolean) => {
    setOpen(false);
    setQuery("");
    if (refocus) buttonRef.current?.focus();
  }, []);

  const choose = (option: O) => {
    close(true);
    onChange(option.value);
  };

  // Placed after the list has its width; again on a window resize.
  useLayoutEffect(() => {
    if (!open) return;
    const update = () => {
      const b = buttonRef.current?.getBoundingClientRect();
      const list = listRef.current;
      if (!b || !list) return;
      setPlace(placeList(b, list.offsetWidth, shown.length, searchable, { width: window.innerWidth, height: window.innerHeight }));
    };
    update();
    window.addEventListener("resize", update);
    return () => window.removeEventListener("resize", update);
  }, [open, shown.length, searchable]);

  useEffect(() => {
    if (!open) return;
    (searchable ? searchRef.current : listRef.current)?.focus();
  }, [open, searchable]);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      const t = e.target as Node;
      if (listRef.current?.contains(t) || buttonRef.current?.contains(t)) return;
      close(false);
    };
    document.addEventListener("pointerdown", onDown, true);
    return () => document.removeEventListener("pointerdown", onDown, true);
  }, [open, close]);

  useEffect(() => {
    if (!open || highlight < 0) return;
    const row = rowsRef.current?.children[highlight] as HTMLElement | undefined;
    row?.scrollIntoView?.({ block: "nearest" });
  }, [open, highlight]);

  const onListKey = (e: KeyboardEvent) => {
    const keys = ["Escape", "ArrowDown", "ArrowUp", "Enter"];
    if (!keys.includes(e.key)) return;
    e.preventDefault();
    e.stopPropagation();
    if (e.key === "Escape") close(true);
    else if (e.key === "ArrowDown") setHighlight((h) => stepHighlight(h, shown.length, 1));
    else if (e.key === "ArrowUp") setHighlight((h) => stepHighlight(h, shown.length, -1));
    else if (highlight >= 0 && highlight < shown.length) choose(shown[highlight]!);
  };

  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        disabled={disabled}
        aria-label={ariaLabel}
        aria-haspopup="listbox"
        aria-expanded={open}
        title={selected?.label}
        onClick={() => (open ? close(false) : openList())}
        onKeyDown={(e) => {
          if (!open && (e.key === "ArrowDown" || e.key === "Enter" || e.key === " ")) {
            e.preventDefault();
            openList();
          }
        }}
        className={cn(
          "flex h-8 w-full min-w-0 cursor-pointer items-center gap-2 rounded-[4px] border border-[var(--qv-3D4657)] bg-[var(--qv-29303D)] px-3 text-left text-[14px] font-manrope disabled:cursor-default disabled:opacity-50",
          selected ? "text-[var(--qv-FFFFFF)]" : "text-[var(--qv-9D9FBE)]",
          className,
        )}
      >
        <span className="min-w-0 flex-1 truncate">{selected?.label ?? placeholder}</span>
        <ChevronDown size={14} className="shrink-0 text-[var(--qv-9D9FBE)]" />
      </button>
      {open &&
        createPortal(
          <div
            ref={listRef}
            data-select-list=""
            tabIndex={-1}
            onKeyDown={onListKey}
            className="fixed flex flex-col rounded-[4px] border border-[var(--qv-border-strong)] bg-[var(--qv-212631)] font-manrope outline-none"
            style={{
              left: place?.left ?? 0,
              top: place?.top ?? 0,
              visibility: place ? "visible" : "hidden",
              zIndex: 2147483647,
              minWidth: buttonRef.current?.offsetWidth ?? 0,
              maxWidth: "calc(100vw - 16px)",
              width: "max-content",
            }}
          >
            {searchable && (
              <div className="p-2 pb-1">
                <input
                  ref={searchRef}
                  value={query}
                  placeholder={placeholder}
                  aria-label={placeholder}
                  spellCheck={false}
                  onChange={(e) => {
                    setQuery(e.target.value);
                    setHighlight(0);
                  }}
                  className="h-9 w-full rounded-[4px] border border-[var(--qv-3D4657)] bg-[var(--qv-29303D)] px-3 text-[14px] text-[var(--qv-FFFFFF)] caret-[#00A49D] outline-none placeholder:text-[var(--qv-9D9FBE)] focus:border-[var(--qv-FFFFFF)]"
                />
              </div>
            )}
            <ul ref={rowsRef} role="listbox" aria-label={ariaLabel ?? placeholder} className="max-h-[320px] overflow-y-auto py-1">
              {shown.map((o, i) => (
                <li
                  key={o.value}
                  role="option"
                  aria-selected={o.value === value}
                  onPointerEnter={() => setHighlight(i)}
                  onPointerDown={(e) => e.preventDefault()}
                  onClick={() => choose(o)}
                  className={cn(
                    "flex h-10 cursor-pointer items-center whitespace-nowrap px-3 text-[14px]",
                    i === highlight && "bg-[rgb(var(--qv-tint)/0.08)]",
                    o.value === value ? "font-semibold text-[#00C7BE]" : "text-[var(--qv-FFFFFF)]",
                  )}
                >
                  {o.label}
                </li>
              ))}
              {shown.length === 0 && <li className="flex h-10 items-center px-3 text-[14px] text-[var(--qv-9D9FBE)]">Nothing found</li>}
            </ul>
          </div>,
          document.body,
        )}
    </>
  );
}
