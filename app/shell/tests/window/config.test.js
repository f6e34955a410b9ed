// What the configuration tells the window beyond its size and colour: the
// program's identity as the desktop sees it, and what keeps WebKit's own
// default (no zoom by keyboard).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before, test } from "node:test";
import { windowFixture } from "./support/window_fixture.js";
import { isViewable, topLevelWindows } from "./support/x_window.js";

const app = windowFixture("config");
let window;
let shown;

const x = (program, ...args) =>
  execFileSync(program, args, { env: { ...process.env, DISPLAY: app.display }, encoding: "utf8" });

before(async () => {
  window = await app.open();
  [{ id: shown }] = topLevelWindows(app.display, "Tessellor").filter((w) => isViewable(app.display, w.id));
});
after(() => window?.close());

test("the window's class names the application by its identifier and product name", () => {
  assert.match(x("xprop", "-id", shown, "WM_CLASS"), /^WM_CLASS\(STRING\) = "app\.tessellor\.shell", "Tessellor"$/m);
});

test("zoom keys and Ctrl+wheel leave the page's zoom alone", async () => {
  const zoom = () => window.script("return [window.innerWidth, window.innerHeight, window.devicePixelRatio];");
  const before = await zoom();
  await window.script(`
    const field = document.createElement("input");
    field.id = "t-zoom-marker";
    document.body.prepend(field);
    field.focus();`);
  x("xdotool", "mousemove", "--window", shown, "720", "450");
  x("xdotool", "key", "ctrl+plus", "ctrl+equal", "ctrl+KP_Add", "ctrl+plus", "ctrl+minus", "ctrl+plus");
  x("xdotool", "keydown", "ctrl", "click", "4", "click", "4", "keyup", "ctrl");
  // Keys are handled in order: once the marker has arrived, so have they.
  x("xdotool", "key", "z");
  await window.waitFor("the marker key", async () => (await window.script(
    `return document.querySelector("#t-zoom-marker").value;`)) === "z");
  assert.deepEqual(await zoom(), before);
  assert.deepEqual(before, [1440, 900, 1]);
});
