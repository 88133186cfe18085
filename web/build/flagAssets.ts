// Serves the flags the zone catalogue names straight from the installed
// circle-flags package: in development under /flags/<code>.svg, and in a
// build as files of the same names. So the page never carries copies of the
// package's files, and only the flags it can show are shipped.

import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import type { Plugin } from "vite";

const require = createRequire(import.meta.url);

export function flagsFolder(): string {
  return join(dirname(require.resolve("circle-flags/package.json")), "flags");
}

export function flagAssets(codes: readonly string[]): Plugin {
  const known = new Set(codes);
  const folder = flagsFolder();
  return {
    name: "tidemarrow-flag-assets",
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const match = /^\/flags\/([a-z-]+)\.svg$/.exec(req.url ?? "");
        if (!match || !known.has(match[1])) return next();
        res.setHeader("Content-Type", "image/svg+xml");
        res.end(readFileSync(join(folder, `${match[1]}.svg`)));
      });
    },
    generateBundle() {
      for (const code of known) {
        this.emitFile({ type: "asset", fileName: `flags/${code}.svg`, source: readFileSync(join(folder, `${code}.svg`)) });
      }
      this.emitFile({ type: "asset", fileName: "flags/LICENSE.md", source: readFileSync(join(folder, "..", "LICENSE.md")) });
    },
  };
}
