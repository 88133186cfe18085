// The round flag of a person's zone over the bottom right corner of the
// avatar; hovering it tells the country, offset, difference from the app time
// zone and the local time.

import { memo, useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { zoneBadgeText } from "../../clock/timeZoneCatalogue";
import { useAppZone } from "./appZoneContext";

const FLAG_PX = 18;
const REFRESH_MS = 15_000;

/** Sits inside the avatar's positioned box. Its texts are worked out again when it is hovered and every 15 seconds while its tooltip shows. */
export const LocalTimeBadge = memo(function LocalTimeBadge({ zone }: { zone: string }) {
  const ref = useRef<HTMLImageElement>(null);
  const [tipAt, setTipAt] = useState<{ left: number; top: number } | null>(null);
  const [, tick] = useState(0);
  useEffect(() => {
    if (!tipAt) return;
    const id = setInterval(() => tick((n) => n + 1), REFRESH_MS);
    return () => clearInterval(id);
  }, [tipAt]);

  const { code, text } = zoneBadgeText(zone, useAppZone());
  if (code === "") return null;
  return (
    <>
      <img
        ref={ref}
        src={`/flags/${code}.svg`}
        alt=""
        aria-label={text}
        draggable={false}
        data-local-time-badge=""
        className="absolute rounded-full"
        style={{
          width: FLAG_PX,
          height: FLAG_PX,
          right: -4,
          bottom: -2,
          boxShadow: "0 0 0 2px var(--qv-212631)",
        }}
        onPointerEnter={() => {
          const r = ref.current?.getBoundingClientRect();
          if (r) setTipAt({ left: Math.max(8, r.left), top: r.bottom + 6 });
        }}
        onPointerLeave={() => setTipAt(null)}
      />
      {tipAt &&
        createPortal(
          <div
            role="tooltip"
            className="pointer-events-none fixed rounded-[4px] border font-manrope whitespace-nowrap"
            style={{
              left: tipAt.left,
              top: tipAt.top,
              zIndex: 2147483647,
              fontSize: 12,
              lineHeight: "16px",
              padding: "6px 10px",
              borderColor: "var(--qv-border-strong)",
              background: "var(--qv-212631)",
              color: "var(--qv-FFFFFF)",
            }}
          >
            {text}
          </div>,
          document.body,
        )}
    </>
  );
});
