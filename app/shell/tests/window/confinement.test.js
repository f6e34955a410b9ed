// The page stays in its window: a right click offers only copy and editing
// entries (nothing that navigates, opens a window or downloads), and a
// download the page starts writes no file.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { makeScratch } from "./support/scratch.js";
import { windowFixture } from "./support/window_fixture.js";
import { isViewable, topLevelWindows } from "./support/x_window.js";

const app = windowFixture("confinement");
const scratch = makeScratch("confinement");
let window;
let shown;

// Real pointer and keys through the X server (XTest): WebDriver's own
// right click never reaches the view's context menu.
const xdotool = (...args) => execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: app.display } });

// The test build writes "automation: context menu: <entries>" as each
// menu is shown.
const menuReports = () =>
  app
    .driverLog()
    .split("\n")
    .filter((line) => line.startsWith("automation: context menu: "))
    .map((line) => line.slice("automation: context menu: ".length));

async function rightClick(selector) {
  const [x, y] = await window.script(
    `const box = document.querySelector(arguments[0]).getBoundingClientRect();
     return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];`,
    selector,
  );
  const seen = menuReports().length;
  xdotool("mousemove", "--window", shown, String(x), String(y), "click", "3");
  const [report] = await window.waitFor(`the menu on ${selector}`, () => {
    const reports = menuReports();
    return reports.length > seen && [reports[seen]];
  }, 5000);
  xdotool("key", "Escape");
  return report === "" ? [] : report.split(" | ");
}

before(async () => {
  window = await app.open({ scratch });
  [{ id: shown }] = topLevelWindows(app.display, "Tessellor").filter((w) => isViewable(app.display, w.id));
  await window.script(`
    const add = (html) => document.body.insertAdjacentHTML("afterbegin", html);
    add('<p><a id="t-link" href="https://example.com/file.zip" style="font-size: 40px">a link</a></p>');
    add('<p><img id="t-image" width="60" height="60" src="data:image/svg+xml,' +
        encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="60" height="60"><rect width="60" height="60" fill="red"/></svg>') + '"></p>');
    add('<p><input id="t-field" value="some text" style="font-size: 30px"></p>');
    add('<p id="t-text" style="font-size: 30px">plain words</p>');`);
});
after(async () => {
  await window?.close();
  scratch.remove();
});

const menus = [
  { on: "a link", selector: "#t-link", entries: ["Copy Link Loc_ation"] },
  { on: "an image", selector: "#t-image", entries: ["Cop_y Image", "Copy Image _Address"] },
  {
    on: "a text field",
    selector: "#t-field",
    entries: ["Cu_t", "_Copy", "_Paste", "_Delete", "-", "Select _All", "Insert _Emoji", "-", "_Insert Unicode Control Character"],
  },
  // Back, Forward, Stop and Reload all go: no menu is left to show.
  { on: "the page's text", selector: "#t-text", entries: [] },
];

for (const { on, selector, entries } of menus) {
  test(`the menu on ${on} offers only copy and editing entries`, async () => {
    assert.deepEqual(await rightClick(selector), entries);
  });
}

// Downloads the page itself can start. The page's own scheme cannot be
// downloaded and other addresses are not navigated to, so WebKit gives
// up on these before any destination is chosen; what matters is that no
// file appears.
const pageDownloads = [
  {
    name: "an <a download> of a file of the page's own",
    run: `const a = document.createElement("a");
      a.href = document.styleSheets[0].href;
      a.download = "confinement-own.css";
      a.click();`,
  },
  {
    name: "an <a download> of a data: URL",
    run: `const a = document.createElement("a");
      a.href = "data:text/plain,confinement";
      a.download = "confinement-data.txt";
      a.click();`,
  },
  {
    name: "an <a download> of a blob: URL",
    run: `const a = document.createElement("a");
      a.href = URL.createObjectURL(new Blob(["confinement"]));
      a.download = "confinement-blob.txt";
      a.click();`,
  },
];

function filesNamed(pattern) {
  return fs
    .readdirSync(scratch.root, { recursive: true })
    .filter((name) => pattern.test(path.basename(name)));
}

test("downloads the page starts write no file", async () => {
  for (const { run } of pageDownloads) await window.script(run);
  // The same-origin one reaches WebKit's download machinery; wait until it
  // has ended, then look for any of the three.
  await window.waitFor("the page's download to end", () =>
    /^automation: download ended: tessellor:\/\/localhost\/assets\/.*\.css -> nowhere$/m.test(app.driverLog()),
  );
  assert.deepEqual(filesNamed(/confinement|index-.*\.css/), []);
  assert.equal(await window.driver.getCurrentUrl(), "tessellor://localhost/index.html");
});
