// Widths of ruler labels, measured on a canvas in the label font once it has loaded.

import { useEffect, useState } from "react";
import type { Measure } from "../axis/ticks";

interface FontSpec {
  family: string;
  weight: string;
  size: string;
  sizePx: number;
  spacingPx: number;
}

function readProbe(): FontSpec {
  const probe = document.createElement("span");
  probe.className = "timeline-date-label";
  probe.textContent = "0";
  probe.style.cssText = "position:absolute;left:-9999px;top:-9999px;visibility:hidden";
  document.body.appendChild(probe);
  const cs = getComputedStyle(probe);
  const first = (cs.fontFamily.split(",")[0] ?? "").replace(/["']/g, "").trim() || "Manrope";
  const sizePx = parseFloat(cs.fontSize) || 10;
  const ls = cs.letterSpacing;
  const spacingPx = ls === "normal" ? 0 : ls.endsWith("em") ? parseFloat(ls) * sizePx : parseFloat(ls) || 0;
  probe.remove();
  return { family: first, weight: cs.fontWeight, size: cs.fontSize, sizePx, spacingPx };
}

function makeMeasure(spec: FontSpec): Measure {
  const ctx = document.createElement("canvas").getContext("2d");
  if (!ctx) throw new Error("Canvas text measurement is unavailable");
  ctx.font = `${spec.weight} ${spec.size} ${spec.family}`;
  const cache = new Map<string, number>();
  return (text) => {
    let w = cache.get(text);
    if (w === undefined) {
      w = ctx.measureText(text).width + Math.max(0, [...text].length - 1) * spec.spacingPx;
      cache.set(text, w);
    }
    return w;
  };
}

const sameSpec = (a: FontSpec | null, b: FontSpec) =>
  !!a && a.family === b.family && a.weight === b.weight && a.size === b.size && a.spacingPx === b.spacingPx;

/** The label measure, or null until the label font is ready. */
export function useLabelMeasure(): Measure | null {
  const [measure, setMeasure] = useState<Measure | null>(null);
  useEffect(() => {
    let live = true;
    let current: FontSpec | null = null;
    const refresh = async () => {
      const spec = readProbe();
      try {
        await document.fonts.load(`${spec.weight} ${spec.size} ${spec.family}`);
        await document.fonts.ready;
      } catch {
        // A font that fails to load still measures with its fallback.
      }
      if (!live || sameSpec(current, spec)) return;
      current = spec;
      setMeasure(() => makeMeasure(spec));
    };
    void refresh();
    const onLoad = () => {
      current = null; // a newly loaded face may change widths
      void refresh();
    };
    document.fonts.addEventListener?.("loadingdone", onLoad);
    return () => {
      live = false;
      document.fonts.removeEventListener?.("loadingdone", onLoad);
    };
  }, []);
  return measure;
}
