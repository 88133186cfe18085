// A bar's round resize handle, reaching half its size past the bar's end.

import type { Edge } from "../SlotBarContext";
import { HANDLE_HIT_PX } from "./barRules";

const HANDLE_ICON_PX = 24;

export function ResizeHandle({
  edge,
  label,
  pressed,
  onPointerDown,
  onDoubleClick,
}: {
  edge: Edge;
  label: string;
  pressed: boolean;
  onPointerDown: (e: React.PointerEvent) => void;
  onDoubleClick?: () => void;
}) {
  const icon = edge === "left" ? "move-l-r" : "sort-horizontal";
  return (
    <button
      type="button"
      data-slot-handle=""
      data-slot-edge={edge}
      aria-label={label}
      title={label}
      className="absolute top-1/2 z-[3] flex cursor-ew-resize items-center justify-center rounded-full"
      style={{
        width: HANDLE_HIT_PX,
        height: HANDLE_HIT_PX,
        [edge]: -HANDLE_HIT_PX / 2,
        transform: "translateY(-50%)",
        background: "var(--qv-212631)",
        border: "1px solid var(--qv-3D4657)",
      }}
      onPointerDown={onPointerDown}
      onClick={(e) => e.stopPropagation()}
      onDoubleClick={(e) => {
        e.stopPropagation();
        onDoubleClick?.();
      }}
    >
      <img src={`/icons/${icon}${pressed ? "-hover" : ""}.svg`} width={HANDLE_ICON_PX} height={HANDLE_ICON_PX} alt="" draggable={false} />
    </button>
  );
}
