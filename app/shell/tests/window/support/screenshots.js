// Screenshots are kept as PNG files for a person to look at, and decoded
// for the tests that read pixels.
import fs from "node:fs";
import path from "node:path";
import pngjs from "pngjs";
import { settings } from "./settings.js";

export function keepPng(name, bytes) {
  fs.mkdirSync(settings.screenshotFolder, { recursive: true });
  const file = path.join(settings.screenshotFolder, `${name}.png`);
  fs.writeFileSync(file, bytes);
  return decodePng(bytes, file);
}

export function decodePng(bytes, file = "") {
  const image = pngjs.PNG.sync.read(bytes);
  return {
    file,
    width: image.width,
    height: image.height,
    // "#rrggbb" of one pixel
    colour(x, y) {
      const at = (y * image.width + x) * 4;
      return `#${[0, 1, 2].map((i) => image.data[at + i].toString(16).padStart(2, "0")).join("")}`;
    },
  };
}
