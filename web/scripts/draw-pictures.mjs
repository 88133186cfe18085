// Draws the page's raster pictures from small SVG sources: the seeded
// people's avatars (public/avatars/*.jpg) and the holiday background
// (public/brand/holiday-bg.jpg). Not part of the build: run it by hand after
// changing a drawing, and commit the JPEG files it writes.
//
//   node web/scripts/draw-pictures.mjs
//
// It renders each SVG into a canvas of headless Chromium (playwright-core from
// e2e/node_modules; CHROMIUM_BIN, default /usr/bin/chromium) and keeps the
// canvas's own JPEG encoding, so no image tool is needed.

import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { withSvgRasterizer } from "./svgRaster.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const publicDir = path.join(here, "..", "public");

const AVATAR_PX = 96;

// A soft gradient in the person's colour under a few overlapping light
// shapes: abstract and neutral, and each person's reads apart at 24 to 40 px.
function avatarSvg({ light, dark, shapes }) {
  const s = AVATAR_PX;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${s}" height="${s}" viewBox="0 0 96 96">
  <defs>
    <linearGradient id="bg" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="${light}"/>
      <stop offset="1" stop-color="${dark}"/>
    </linearGradient>
  </defs>
  <rect width="96" height="96" fill="url(#bg)"/>
  <g fill="#fff">${shapes}</g>
</svg>`;
}

const AVATARS = [
  {
    file: "ana",
    light: "#38bdf8",
    dark: "#0369a1",
    shapes: `<circle cx="34" cy="62" r="30" fill-opacity="0.28"/><circle cx="66" cy="34" r="18" fill-opacity="0.55"/><circle cx="72" cy="74" r="8" fill-opacity="0.4"/>`,
  },
  {
    file: "bruno",
    light: "#60a5fa",
    dark: "#1d4ed8",
    shapes: `<path d="M-8 64 64-8h22L-8 86z" fill-opacity="0.3"/><path d="M24 104 104 24v26L50 104z" fill-opacity="0.5"/><rect x="20" y="22" width="18" height="18" rx="4" fill-opacity="0.6"/>`,
  },
  {
    file: "carla",
    light: "#94a3b8",
    dark: "#334155",
    shapes: `<path d="M0 60c18-16 34-16 50-4s32 12 46-2v42H0z" fill-opacity="0.28"/><path d="M0 76c20-10 36-8 52 2s30 8 44-2v20H0z" fill-opacity="0.4"/><path d="M48 18 66 48H30z" fill-opacity="0.6"/>`,
  },
];

// Small deterministic generator, so that a re-run draws the same picture.
function random(seed) {
  let x = seed >>> 0;
  return () => {
    x = (Math.imul(x, 1664525) + 1013904223) >>> 0;
    return x / 2 ** 32;
  };
}

// Dark on purpose: the dark theme shows it as it is, the light theme at 22 %
// opacity over white. Faint diagonal stripes and a few soft festive dots.
function holidaySvg() {
  const w = 960;
  const h = 600;
  const next = random(20241224);
  const colours = ["#00a49d", "#ffc247", "#9550ce", "#ff6b6b", "#ffffff"];
  const dots = [];
  for (let i = 0; i < 110; i++) {
    const r = 1 + next() * 3;
    const colour = colours[Math.floor(next() * colours.length)];
    const opacity = (0.12 + next() * 0.22).toFixed(2);
    dots.push(`<circle cx="${(next() * w).toFixed(1)}" cy="${(next() * h).toFixed(1)}" r="${r.toFixed(1)}" fill="${colour}" fill-opacity="${opacity}"/>`);
  }
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">
  <defs>
    <pattern id="stripes" width="18" height="18" patternUnits="userSpaceOnUse" patternTransform="rotate(45)">
      <rect width="9" height="18" fill="#ffffff" fill-opacity="0.045"/>
    </pattern>
    <filter id="soft" x="-10%" y="-10%" width="120%" height="120%"><feGaussianBlur stdDeviation="0.8"/></filter>
  </defs>
  <rect width="${w}" height="${h}" fill="#1a1e26"/>
  <rect width="${w}" height="${h}" fill="url(#stripes)"/>
  <g filter="url(#soft)">${dots.join("")}</g>
</svg>`;
}

const PICTURES = [
  ...AVATARS.map((a) => ({ out: path.join("avatars", `${a.file}.jpg`), svg: avatarSvg(a), quality: 0.9 })),
  { out: path.join("brand", "holiday-bg.jpg"), svg: holidaySvg(), quality: 0.7 },
];

async function main() {
  await withSvgRasterizer(async (rasterize) => {
    for (const picture of PICTURES) {
      const bytes = await rasterize(picture.svg, { type: "image/jpeg", quality: picture.quality });
      const target = path.join(publicDir, picture.out);
      await mkdir(path.dirname(target), { recursive: true });
      await writeFile(target, bytes);
      console.log(`${picture.out}: ${bytes.length} bytes`);
    }
  });
}

await main();
