// Renders SVG drawings to raster bytes in a canvas of headless Chromium
// (playwright-core from e2e/node_modules; CHROMIUM_BIN, default
// /usr/bin/chromium), so the drawing scripts need no image tool.

import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const { chromium } = createRequire(path.join(here, "..", "..", "e2e", "package.json"))("playwright-core");

/**
 * Runs `use` with a `rasterize(svg, { type, quality, size })` that answers the
 * drawing's bytes: `type` is a canvas image type ("image/png", "image/jpeg"),
 * `size` a square side in pixels (the drawing's own size when left out).
 */
export async function withSvgRasterizer(use) {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_BIN || "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--headless"],
  });
  try {
    const page = await browser.newPage();
    const rasterize = async (svg, { type, quality, size }) => {
      const dataUrl = await page.evaluate(
        async ({ svg, type, quality, size }) => {
          const image = new Image();
          image.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
          await image.decode();
          const canvas = document.createElement("canvas");
          canvas.width = size ?? image.naturalWidth;
          canvas.height = size ?? image.naturalHeight;
          canvas.getContext("2d").drawImage(image, 0, 0, canvas.width, canvas.height);
          return canvas.toDataURL(type, quality);
        },
        { svg, type, quality, size },
      );
      return Buffer.from(dataUrl.slice(dataUrl.indexOf(",") + 1), "base64");
    };
    return await use(rasterize);
  } finally {
    await browser.close();
  }
}
