// A small menu card on the page's top layer. It stands where an invisible
// 160 px box is laid under its button, measured again on every scroll and
// resize, and is kept 8 px inside the window.

import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";

export interface OptionsItem {
  label: string;
  icon: ReactNode;
  disabled?: boolean;
  onSelect?: () => void;
}

const WIDTH = 160;
const EDGE = 8;

export function OptionsMenu({ items, align, gap = 6 }: { items: OptionsItem[]; align: "left" | "right"; gap?: number }) {
  const boxRef = useRef<HTMLDivElement>(null);
  const cardRef = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);
  useLayoutEffect(() => {
    const measure = () => {
      const box = boxRef.current?.getBoundingClientRect();
      if (!box) return;
      const h = cardRef.current?.offsetHeight ?? 0;
      setPos({
        left: Math.max(EDGE, Math.min(box.left, window.innerWidth - WIDTH - EDGE)),
        top: Math.max(EDGE, Math.min(box.top, window.innerHeight - h - EDGE)),
      });
    };
    measure();
    window.addEventListener("scroll", measure, true);
    window.addEventListener("resize", measure);
    return () => {
      window.removeEventListener("scroll", measure, true);
      window.removeEventListener("resize", measure);
    };
  }, []);
  return (
    <>
      <div ref={boxRef} aria-hidden className="invisible absolute" style={{ width: WIDTH, top: `calc(100% + ${gap}px)`, [align]: 0 }} />
      {createPortal(
        <div
          ref={cardRef}
          data-options-menu=""
          role="menu"
          className="fixed overflow-hidden rounded-[4px] border border-[var(--qv-border-strong)] bg-[var(--qv-212631)]/90 font-manrope"
          style={{ width: WIDTH, left: pos?.left ?? -9999, top: pos?.top ?? -9999, zIndex: 2147483647, backdropFilter: "blur(24px)" }}
        >
          {items.map((item) => (
            <button
              key={item.label}
              type="button"
              role="menuitem"
              disabled={item.disabled}
              onClick={() => !item.disabled && item.onSelect?.()}
              className="flex h-11 w-full cursor-pointer items-center gap-2 px-3 text-left text-[14px] text-[var(--qv-FFFFFF)] hover:bg-[rgb(var(--qv-tint)/0.06)] disabled:cursor-default disabled:opacity-40"
            >
              <span className="flex size-5 shrink-0 items-center justify-center">{item.icon}</span>
              <span className="truncate">{item.label}</span>
            </button>
          ))}
        </div>,
        document.body,
      )}
    </>
  );
}
