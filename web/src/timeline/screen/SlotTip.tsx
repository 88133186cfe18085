// The short tip under a bar: fully shown for 1.6 s, then fading, gone at 2 s.
// Drawn fixed on the page's top layer so that no row clips it.

import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { createPortal } from "react-dom";

const SHOWN_MS = 1_600;
const GONE_MS = 2_000;

export interface TipState {
  text: string;
  fade: boolean;
  /** Changes with every show, so a repeated text restarts its timers. */
  serial: number;
}

export function useSlotTip() {
  const [state, setState] = useState<TipState | null>(null);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
  const serial = useRef(0);
  const clear = () => {
    timers.current.forEach(clearTimeout);
    timers.current = [];
  };
  useEffect(() => clear, []);
  const api = useRef({
    show(text: string) {
      clear();
      serial.current += 1;
      setState({ text, fade: false, serial: serial.current });
      timers.current.push(setTimeout(() => setState((s) => (s ? { ...s, fade: true } : s)), SHOWN_MS));
      timers.current.push(setTimeout(() => setState(null), GONE_MS));
    },
    hide() {
      clear();
      setState(null);
    },
  }).current;
  return { state, show: api.show, hide: api.hide };
}

export function SlotTip({ anchor, state }: { anchor: RefObject<HTMLElement | null>; state: TipState | null }) {
  const [pos, setPos] = useState<{ x: number; y: number } | null>(null);
  useLayoutEffect(() => {
    const el = anchor.current;
    if (!state || !el) return;
    const r = el.getBoundingClientRect();
    const x = r.left + r.width / 2;
    const y = r.bottom + 2;
    setPos((p) => (p && p.x === x && p.y === y ? p : { x, y }));
  }, [anchor, state?.text, state?.serial, state != null]);
  if (!state || !pos) return null;
  return createPortal(
    <div
      role="status"
      className="pointer-events-none fixed whitespace-nowrap font-manrope"
      style={{
        left: pos.x,
        top: pos.y,
        transform: "translateX(-50%)",
        zIndex: 2147483646,
        height: 26,
        padding: "4px 8px",
        borderRadius: 4,
        background: "var(--qv-9D9FBE)",
        color: "var(--qv-181C23)",
        fontSize: 14,
        lineHeight: "20px",
        boxSizing: "border-box",
        opacity: state.fade ? 0 : 1,
        transition: "opacity 400ms ease-out",
      }}
    >
      {state.text}
    </div>,
    document.body,
  );
}
