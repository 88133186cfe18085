// The handle on the label column's right edge that sets its width for every
// row: drag it, use the arrow keys, or double-click for the default.

import { useCallback, useRef, useState } from "react";
import { safeStorage } from "../../lib/storage";
import {
  clampSidebarWidth,
  SIDEBAR_DEFAULT,
  SIDEBAR_KEY_STEP,
  SIDEBAR_MAX,
  SIDEBAR_MIN,
  SIDEBAR_WIDTH_KEY,
  storedSidebarWidth,
} from "./sidebarWidth";

export function useSidebarWidth(fallback = SIDEBAR_DEFAULT): [number, (width: number) => void] {
  const [width, setWidth] = useState(() => storedSidebarWidth(safeStorage.get(SIDEBAR_WIDTH_KEY), fallback));
  const set = useCallback((next: number) => {
    const w = clampSidebarWidth(next);
    setWidth(w);
    safeStorage.set(SIDEBAR_WIDTH_KEY, String(w));
  }, []);
  return [width, set];
}

export function SidebarResizer({ width, onChange }: { width: number; onChange: (width: number) => void }) {
  const [dragging, setDragging] = useState(false);
  const drag = useRef<{ x: number; width: number; pointer: number } | null>(null);
  const widthRef = useRef(width);
  widthRef.current = width;
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-label="Resize sidebar"
      aria-valuemin={SIDEBAR_MIN}
      aria-valuemax={SIDEBAR_MAX}
      aria-valuenow={width}
      tabIndex={0}
      data-sidebar-resizer=""
      className="group absolute inset-y-0 z-[3] w-[9px] cursor-col-resize outline-none"
      style={{ left: width - 5 }}
      onMouseDown={(e) => e.stopPropagation()}
      onPointerDown={(e) => {
        // Nothing below (pan, row drag) sees a press on the handle.
        e.stopPropagation();
        if (e.button !== 0) return;
        e.preventDefault();
        drag.current = { x: e.clientX, width: widthRef.current, pointer: e.pointerId };
        e.currentTarget.setPointerCapture?.(e.pointerId);
        document.documentElement.style.cursor = "col-resize";
        setDragging(true);
      }}
      onPointerMove={(e) => {
        const d = drag.current;
        if (d && d.pointer === e.pointerId) onChange(d.width + (e.clientX - d.x));
      }}
      onPointerUp={(e) => {
        if (!drag.current || drag.current.pointer !== e.pointerId) return;
        drag.current = null;
        document.documentElement.style.cursor = "";
        setDragging(false);
      }}
      onLostPointerCapture={() => {
        if (!drag.current) return;
        drag.current = null;
        document.documentElement.style.cursor = "";
        setDragging(false);
      }}
      onDoubleClick={() => onChange(SIDEBAR_DEFAULT)}
      onKeyDown={(e) => {
        if (e.key === "ArrowLeft") onChange(width - SIDEBAR_KEY_STEP);
        else if (e.key === "ArrowRight") onChange(width + SIDEBAR_KEY_STEP);
        else return;
        e.preventDefault();
      }}
    >
      <div
        className={`absolute inset-y-0 left-[3.5px] w-[2px] ${dragging ? "bg-[#00A49D]" : "bg-transparent group-hover:bg-[#00A49D]/70 group-focus-visible:bg-[#00A49D]/70"}`}
      />
    </div>
  );
}
