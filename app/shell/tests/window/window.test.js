// The window itself: its title, its sizes and the colour it shows behind
// the page.
import assert from "node:assert/strict";
import { test } from "node:test";
import { windowFixture } from "./support/window_fixture.js";
import { isViewable, minimumSize, topLevelWindows } from "./support/x_window.js";

const app = windowFixture("window");

const contentSize = (window) => window.script("return [window.innerWidth, window.innerHeight];");

test("the window opens titled Tessellor with 1440×900 of content", async (t) => {
  const window = await app.open();
  t.after(() => window.close());

  assert.equal(await window.driver.getTitle(), "Tessellor");
  const shown = topLevelWindows(app.display, "Tessellor").filter((w) => isViewable(app.display, w.id));
  assert.equal(shown.length, 1, "one window titled Tessellor on the screen");
  assert.deepEqual([shown[0].width, shown[0].height], [1440, 900]);

  assert.deepEqual(await contentSize(window), [1440, 900]);
  const screenshot = await window.screenshot("window-opened");
  assert.deepEqual([screenshot.width, screenshot.height], [1440, 900]);
});

test("the content can grow but not shrink below 900×600", async (t) => {
  const window = await app.open();
  t.after(() => window.close());
  const [shown] = topLevelWindows(app.display, "Tessellor").filter((w) => isViewable(app.display, w.id));
  assert.deepEqual(minimumSize(app.display, shown.id), { width: 900, height: 600 });

  const cases = [
    { asked: [600, 400], expected: [900, 600] },
    { asked: [899, 1000], expected: [900, 1000] },
    { asked: [1000, 599], expected: [1000, 600] },
    { asked: [1800, 1050], expected: [1800, 1050] },
    { asked: [900, 600], expected: [900, 600] },
  ];
  for (const { asked, expected } of cases) {
    await window.driver.manage().window().setRect({ width: asked[0], height: asked[1] });
    const size = await window.waitFor(`content size ${expected.join("×")}`, async () => {
      const now = await contentSize(window);
      return now[0] === expected[0] && now[1] === expected[1] ? now : false;
    }, 5000);
    assert.deepEqual(size, expected, `asked for ${asked.join("×")}`);
  }
});

test("the window shows #0E0F0D where the page paints nothing", async (t) => {
  const window = await app.open();
  t.after(() => window.close());

  // The page paints the same colour itself, and a page that once used its
  // dark colour scheme leaves WebKit's own white behind when made
  // transparent. A file of the application's own shown as text paints no
  // background at all: what shows there is what the window shows before
  // the page's first paint.
  await window.script(`location.href = document.styleSheets[0].href;`);
  await window.waitFor("the stylesheet shown as text", async () =>
    /\.css$/.test(await window.driver.getCurrentUrl()),
  );
  const screen = await window.screenshot("window-unpainted");
  for (const [x, y] of [[2, 2], [720, 450], [1437, 897]]) {
    assert.equal(screen.colour(x, y), "#0e0f0d", `screen at ${x},${y}`);
  }
});
