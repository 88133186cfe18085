import type { NowMarkerState } from "../axis/nowMarker";
import { MARKER_FRAME_WIDTH } from "../axis/nowMarker";

const LABEL_WIDTH = 84;

/** The marker's date or time label in its frame (the design fixtures draw it alone too). */
export function NowMarkerLabel({ label, style }: { label: string; style?: React.CSSProperties }) {
  return (
    <div
      className="timeline-date-label text-center uppercase text-[var(--qv-FFFFFF)]"
      style={{
        width: LABEL_WIDTH,
        height: 16,
        padding: "2px 8px",
        background: "linear-gradient(-89.99999989167947deg, transparent 0%, var(--qv-181C23) 25%, var(--qv-181C23) 75%, transparent 100%)",
        ...style,
      }}
    >
      {label}
    </div>
  );
}

export function NowMarkerPointer({ className = "absolute left-1/2 top-0", style }: { className?: string; style?: React.CSSProperties }) {
  return (
    <img
      src="/brand/current-time/pointer.svg"
      alt=""
      className={className}
      style={{ width: 15.25, height: 10.89, transform: "translateX(-50%) rotate(90deg)", ...style }}
    />
  );
}

export function NowMarkerLine({ className = "absolute left-1/2 -translate-x-1/2", style }: { className?: string; style?: React.CSSProperties }) {
  return <img src="/brand/current-time/line.svg" alt="" className={className} style={{ top: 18.89, bottom: 0, width: 1, height: "calc(100% - 18.89px)", ...style }} />;
}

/** The current moment over all rows: a label, a pointer and a line. */
export function NowMarker({ marker }: { marker: NowMarkerState }) {
  if (!marker.visible) return null;
  return (
    <div className="pointer-events-none absolute inset-y-0" style={{ left: marker.centerX - MARKER_FRAME_WIDTH / 2, width: MARKER_FRAME_WIDTH, top: -7 }}>
      <div className="absolute" style={{ left: 22, width: 11, top: 0, bottom: 0 }}>
        <NowMarkerPointer />
        <NowMarkerLine />
      </div>
      <NowMarkerLabel label={marker.label} style={{ position: "absolute", left: MARKER_FRAME_WIDTH / 2 - LABEL_WIDTH / 2, top: 7 + 4 }} />
    </div>
  );
}
