// The drawing of a layer's days off, and the invisible box that spans the
// drawn window of a row's layer.

import { usePanLayer } from "../trackGeometry";
import { hasFixedPicture, type ShadeBox } from "./shading";

/**
 * Spans the drawn window of a row's layer, painting nothing anyone sees (a
 * gradient from transparent to transparent; see slotBar.css). The browser
 * puts a layer's far-apart pieces (two weekends, a bar between) into
 * layers of their own unless something painted first spans them; each layer
 * more makes every frame that moves a bar dearer to lay out into layers.
 */
export function LayerExtent({ from, to }: { from: number; to: number }) {
  return <div className="qv-layer-extent" style={{ left: from, width: Math.max(0, to - from) }} />;
}

/** The boxes of weekends and holidays, placed from the layer's origin. */
export function ShadingBoxes({ shading }: { shading: readonly ShadeBox[] }) {
  return shading.map((s) => <div key={s.key} title={s.title} className="absolute inset-y-0" style={{ left: s.left, width: s.width, ...s.look }} />);
}

/** Weekends and holidays of a sub-row or of the area below the rows, as a layer of their own. */
export function ShadingLayer({ shading }: { shading: readonly ShadeBox[] }) {
  // With a holiday picture in view the layer is placed by `left`, not a
  // transform, so that the picture stays fixed to the viewport; otherwise a
  // transform moves it without layout.
  const fixedPicture = hasFixedPicture(shading);
  const layer = usePanLayer<HTMLDivElement>(fixedPicture ? "left" : "transform");
  return (
    // A layer of its own, as the bars': a pan or zoom moves it without painting the rows again.
    <div ref={layer} className="absolute inset-y-0" style={{ width: 0, willChange: fixedPicture ? undefined : "transform" }}>
      <ShadingBoxes shading={shading} />
    </div>
  );
}
