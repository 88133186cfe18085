// Draws the app's icon (public/favicon.ico) from the small SVG below: a
// rounded teal square holding three bars laid along a timeline. Not part of
// the build: run it by hand after changing the drawing, and commit the file
// it writes.
//
//   node web/scripts/draw-icon.mjs
//
// Each size is rendered into a canvas of headless Chromium (playwright-core
// from e2e/node_modules; CHROMIUM_BIN, default /usr/bin/chromium), which
// gives the PNG; the PNGs are packed into one ICO here, so no image tool is
// needed.

import { writeFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { withSvgRasterizer } from "./svgRaster.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const target = path.join(here, "..", "public", "favicon.ico");

const SIZES = [16, 32, 48];

function iconSvg(px) {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${px}" height="${px}" viewBox="0 0 32 32">
  <rect x="1" y="1" width="30" height="30" rx="7" fill="#00A49D"/>
  <g fill="#fff">
    <rect x="5" y="7" width="13" height="4" rx="2"/>
    <rect x="11" y="14" width="16" height="4" rx="2"/>
    <rect x="7" y="21" width="10" height="4" rx="2" opacity="0.75"/>
  </g>
</svg>`;
}

/** An ICO file holding PNG images: a 6-byte header, one 16-byte entry per image, then the images. */
function packIco(images) {
  const header = Buffer.alloc(6);
  header.writeUInt16LE(0, 0); // reserved
  header.writeUInt16LE(1, 2); // type: icon
  header.writeUInt16LE(images.length, 4);
  let offset = 6 + 16 * images.length;
  const entries = images.map(({ px, png }) => {
    const e = Buffer.alloc(16);
    e.writeUInt8(px >= 256 ? 0 : px, 0); // width (0 means 256)
    e.writeUInt8(px >= 256 ? 0 : px, 1); // height
    e.writeUInt8(0, 2); // no palette
    e.writeUInt8(0, 3); // reserved
    e.writeUInt16LE(1, 4); // colour planes
    e.writeUInt16LE(32, 6); // bits per pixel
    e.writeUInt32LE(png.length, 8);
    e.writeUInt32LE(offset, 12);
    offset += png.length;
    return e;
  });
  return Buffer.concat([header, ...entries, ...images.map((i) => i.png)]);
}

async function main() {
  await withSvgRasterizer(async (rasterize) => {
    const images = [];
    for (const px of SIZES) images.push({ px, png: await rasterize(iconSvg(px), { type: "image/png", size: px }) });
    const ico = packIco(images);
    await writeFile(target, ico);
    console.log(`favicon.ico: ${ico.length} bytes (${SIZES.join(", ")} px)`);
  });
}

await main();
