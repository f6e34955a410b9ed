import { defineConfig } from "vite";
import solid from "vite-plugin-solid";

export default defineConfig({
  plugins: [solid()],
  server: {
    host: "127.0.0.1",
    port: 5173,
    // The shell's development build points at this exact address.
    strictPort: true,
  },
  build: {
    outDir: "dist",
    assetsDir: "assets",
    emptyOutDir: true,
    // The page's policy allows data: URLs for images only; fonts and
    // scripts must stay separate files.
    assetsInlineLimit: 0,
  },
});
