// The vertical grid lines, drawn on one canvas behind all rows: thousands of
// lines cost one draw per frame instead of thousands of elements.

import { memo, useEffect, useRef, useState } from "react";
import type { GridLine } from "../axis/ticks";

/** Changes whenever the page switches theme: the canvas holds colours, not tokens. */
function useThemeSerial(): number {
  const [serial, setSerial] = useState(0);
  useEffect(() => {
    const observer = new MutationObserver(() => setSerial((n) => n + 1));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
    return () => observer.disconnect();
  }, []);
  return serial;
}

interface GridColours {
  day: string;
  major: string;
  minor: string;
}

/**
 * Memoised, and drawn again only when the lines, their offset or the size
 * change: the screen renders on every step of a drag or a hover, and each
 * draw makes the browser paint and composite the page again.
 */
export const GridCanvas = memo(function GridCanvas({
  lines,
  offsetX,
  width,
  height,
}: {
  lines: readonly GridLine[];
  offsetX: number;
  width: number;
  height: number;
}) {
  const ref = useRef<HTMLCanvasElement>(null);
  const serial = useThemeSerial();
  // Read once per theme: reading computed style on every pan frame would make
  // the browser work out the page's style in the middle of each frame.
  const colours = useRef<{ serial: number; colour: GridColours } | null>(null);
  useEffect(() => {
    const canvas = ref.current;
    if (!canvas) return;
    const ratio = window.devicePixelRatio || 1;
    // Setting the size, even to the same, makes a new bitmap: only when it changes.
    const w = Math.max(1, Math.round(width * ratio));
    const h = Math.max(1, Math.round(height * ratio));
    if (canvas.width !== w) canvas.width = w;
    if (canvas.height !== h) canvas.height = h;
    const ctx = canvas.getContext("2d");
    if (!ctx) return;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, width, height);
    if (colours.current?.serial !== serial) {
      const cs = getComputedStyle(canvas);
      colours.current = {
        serial,
        colour: {
          day: cs.getPropertyValue("--qv-grid-day").trim() || "#aaa",
          major: cs.getPropertyValue("--qv-3D4657").trim() || "#3d4657",
          minor: cs.getPropertyValue("--qv-29303D").trim() || "#29303d",
        },
      };
    }
    const colour = colours.current.colour;
    for (const kind of ["minor", "major", "day"] as const) {
      ctx.fillStyle = colour[kind];
      for (const l of lines) {
        const k = l.day ? "day" : l.major ? "major" : "minor";
        if (k !== kind) continue;
        const x = Math.round(l.left + offsetX);
        if (x < -1 || x > width + 1) continue;
        ctx.fillRect(x, 0, 1, height);
      }
    }
  }, [lines, offsetX, width, height, serial]);
  return <canvas ref={ref} className="pointer-events-none absolute inset-0" style={{ width, height }} />;
});
