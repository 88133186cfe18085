// @vitest-environment jsdom
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { LAYER_DIM_ATTRIBUTES, layerDimMarker } from "./useLayerDimming";

describe("layer dimming", () => {
  it("carries one attribute for the way the layer dims, and none when nothing is dimmed", () => {
    const el = document.createElement("div");
    let dim: "layer" | "bars" | null = null;
    const follow = layerDimMarker(el, () => dim);
    const marks = () => el.getAttributeNames().sort();
    for (const [next, want] of [
      ["layer", [LAYER_DIM_ATTRIBUTES.layer]],
      ["bars", [LAYER_DIM_ATTRIBUTES.bars]],
      ["layer", [LAYER_DIM_ATTRIBUTES.layer]],
      [null, []],
    ] as const) {
      dim = next;
      follow();
      expect(marks()).toEqual(want);
    }
  });

  it("takes up the mark a layer already carries", () => {
    const el = document.createElement("div");
    el.setAttribute(LAYER_DIM_ATTRIBUTES.bars, "");
    layerDimMarker(el, () => null)();
    expect(el.getAttributeNames()).toEqual([]);
  });

  // Whenever the layer-wide mark changes (on every row at once, as a hover
  // enters or leaves a task of several pieces), the browser restyles what its
  // rules can reach: that must be the layer and its few dimmed bars, never
  // each of its bars.
  it("lets the layer-wide mark's rules reach only dimmed bars", () => {
    const css = readFileSync(resolve(process.cwd(), "src/timeline/screen/barDimming.css"), "utf8").replace(/\/\*[\s\S]*?\*\//g, "");
    const selectors = [...css.matchAll(/([^{}]+)\{/g)].flatMap((m) => m[1].split(/,(?![^(]*\))/).map((s) => s.trim()));
    const layerWide = selectors.filter((s) => s.includes(`[${LAYER_DIM_ATTRIBUTES.layer}]`));
    expect(layerWide.length).toBeGreaterThan(0);
    for (const selector of layerWide) {
      const reached = selector.split(`[${LAYER_DIM_ATTRIBUTES.layer}]`)[1].trim();
      expect(["", "[data-dimmed]"]).toContain(reached);
    }
  });
});
