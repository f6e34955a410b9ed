// The program's window as the X server sees it: its name, its size, the
// size hints GTK gave it, and its pixels.
import { execFileSync } from "node:child_process";

// Top-level windows named `name`, as listed by xwininfo.
export function topLevelWindows(display, name) {
  const tree = execFileSync("xwininfo", ["-display", display, "-root", "-children"], { encoding: "utf8" });
  const windows = [];
  const line = /^\s*(0x[0-9a-f]+) "((?:[^"\\]|\\.)*)":.*?\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+/;
  for (const text of tree.split("\n")) {
    const found = line.exec(text);
    if (found && found[2] === name) windows.push({ id: found[1], width: Number(found[3]), height: Number(found[4]) });
  }
  return windows;
}

export function isViewable(display, id) {
  const info = execFileSync("xwininfo", ["-display", display, "-id", id], { encoding: "utf8" });
  return /Map State: IsViewable/.test(info);
}

// {width, height} of the "program specified minimum size", or null.
export function minimumSize(display, id) {
  const hints = execFileSync("xprop", ["-display", display, "-id", id, "WM_NORMAL_HINTS"], { encoding: "utf8" });
  const found = /program specified minimum size: (\d+) by (\d+)/.exec(hints);
  return found && { width: Number(found[1]), height: Number(found[2]) };
}

// The window's pixels as the X server shows them, as a PNG file's bytes.
export function pngOfWindow(display, id) {
  return execFileSync("/usr/bin/import", ["-display", display, "-window", id, "png:-"], {
    maxBuffer: 64 * 1024 * 1024,
  });
}
