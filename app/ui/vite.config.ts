import { defineConfig } from "vite";
import solid from "vite-plugin-solid";
import { contentSecurityPolicy } from "../shell/content_security_policy";

export default defineConfig({
  plugins: [solid()],
  server: {
    host: "127.0.0.1",
    port: 5173,
    // The shell's development build points at this exact address.
    strictPort: true,
    // The development page runs under the shipped page's policy.
    headers: { "Content-Security-Policy": contentSecurityPolicy },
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
