import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { getLastAnchor, type AnchorRect } from "./lastAnchor";
import { InsidePopup } from "./popupContext";
import { ARROW_SIZE, placePopup, type PopupPlace } from "./popupPlacement";
import { selectListOpen } from "./SearchableSelect";

export interface ModalShellProps {
  children: ReactNode;
  onClose: () => void;
  busy?: boolean;
  anchor?: Element | AnchorRect | null;
  centered?: boolean;
}

const Z_TOP = 2147483647;
const NO_DRAG = 'input, textarea, select, button, a, label, ul, ol, [role="listbox"], [role="option"], [role="checkbox"], [role="switch"], [contenteditable], [contenteditable="true"]';

function rectOf(anchor: Element | AnchorRect): AnchorRect {
  if (anchor instanceof Element) {
    const r = anchor.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  }
  return anchor;
}

/** A card placed next to the control that opened it, above everything else. */
export function ModalShell({ children, onClose, busy = false, anchor, centered = false }: ModalShellProps) {
  const [fixedAnchor] = useState<AnchorRect | null>(() =>
    centered ? null : anchor ? rectOf(anchor) : getLastAnchor(),
  );
  const popupRef = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<PopupPlace | null>(null);
  const [offset, setOffset] = useState<{ x: number; y: number } | null>(null);
  const busyRef = useRef(busy);
  busyRef.current = busy;
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useLayoutEffect(() => {
    const el = popupRef.current;
    if (!el) return;
    const update = () =>
      setPlace(
        placePopup(
          { width: el.offsetWidth, height: el.offsetHeight },
          { width: window.innerWidth, height: window.innerHeight },
          fixedAnchor,
        ),
      );
    update();
    const observer = new ResizeObserver(update);
    observer.observe(el);
    window.addEventListener("resize", update);
    return () => {
      observer.disconnect();
      window.removeEventListener("resize", update);
    };
  }, [fixedAnchor]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      // An open select list inside takes Escape for itself.
      if (e.key !== "Escape" || selectListOpen()) return;
      e.stopPropagation();
      if (!busyRef.current) closeRef.current();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);

  const startDrag = (e: React.PointerEvent) => {
    if (e.button !== 0 || !place) return;
    if ((e.target as Element).closest(NO_DRAG)) return;
    const origin = { x: e.clientX, y: e.clientY };
    const from = offset ?? { x: 0, y: 0 };
    const move = (ev: PointerEvent) => setOffset({ x: from.x + ev.clientX - origin.x, y: from.y + ev.clientY - origin.y });
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  const arrow = place?.arrow && !offset ? place.arrow : null;
  return createPortal(
    <div
      role="dialog"
      aria-modal="true"
      data-options-menu=""
      className="fixed inset-0"
      style={{ zIndex: Z_TOP }}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget && !busy) onClose();
      }}
    >
      <div
        ref={popupRef}
        data-popup=""
        onPointerDown={startDrag}
        className="absolute font-manrope"
        style={{
          left: (place?.left ?? 0) + (offset?.x ?? 0),
          top: (place?.top ?? 0) + (offset?.y ?? 0),
          visibility: place ? "visible" : "hidden",
        }}
      >
        {arrow && (
          <div
            data-popup-arrow={arrow.side}
            className="absolute border border-[var(--qv-border-strong)] bg-[var(--qv-212631)]"
            style={{
              width: ARROW_SIZE,
              height: ARROW_SIZE,
              left: arrow.left - ARROW_SIZE / 2,
              [arrow.side === "up" ? "top" : "bottom"]: -ARROW_SIZE / 2,
              transform: "rotate(45deg)",
            }}
          />
        )}
        <InsidePopup.Provider value={true}>
          <div className="relative">{children}</div>
        </InsidePopup.Provider>
      </div>
    </div>,
    document.body,
  );
}
