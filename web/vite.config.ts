import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { flagAssets } from "./build/flagAssets";
import { flagCodes } from "./src/clock/timeZoneCatalogue";

// The desktop shell embeds dist/ and serves it from its own origin, so every
// asset path stays relative to the site root.
export default defineConfig({
  plugins: [react(), tailwindcss(), flagAssets(flagCodes())],
  base: "/",
  server: { host: "127.0.0.1", port: 5173, strictPort: true },
  build: { outDir: "dist", emptyOutDir: true, target: "es2022" },
  test: {
    include: ["src/**/*.test.ts"],
    environment: "node",
    watch: false,
  },
});
