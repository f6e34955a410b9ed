// The page's link to tsd through the real shell: start, health round trip,
// a tsd that stops, and starting it again.
import assert from "node:assert/strict";
import fs from "node:fs";
import { test } from "node:test";
import { makeScratch, writeScript } from "./support/scratch.js";
import { settings } from "./support/settings.js";
import { failingOnceTsd } from "./support/tsd_scripts.js";
import { windowFixture } from "./support/window_fixture.js";

const app = windowFixture("link");

test("the page connects to the installed tsd and shows its health report", async (t) => {
  const scratch = makeScratch("health");
  const pi = writeScript(scratch.file("tools", "pi"), `echo "pi 0.9.1"`);
  const window = await app.open({
    scratch,
    environment: {
      WSL_DISTRO_NAME: "Window-Test",
      TS_PI: pi,
      TS_CLAUDE: scratch.file("tools", "no-claude"),
      TS_VESK: scratch.file("tools", "no-vesk"),
    },
  });
  t.after(async () => {
    await window.close();
    scratch.remove();
  });

  await window.waitForStatus("ready");
  await window.waitForText("#health-version", "2.0.0-alpha.1");
  const shown = {};
  for (const fact of ["distro", "pi", "claude", "vesk"]) shown[fact] = (await window.text(`#health-${fact}`)).trim();
  assert.deepEqual(shown, { distro: "Window-Test", pi: "pi 0.9.1", claude: "not found", vesk: "not found" });
  await window.screenshot("link-health-report");

  // With TSD unset the shell installed its own copy and ran that.
  const installed = fs.readFileSync(`${scratch.home}/.local/bin/tsd`);
  assert.ok(installed.equals(fs.readFileSync(settings.tsd)), "the installed tsd is the embedded one");
});

test("a tsd that stops shows its last error line, and Start it again brings it back", async (t) => {
  const scratch = makeScratch("exit");
  const window = await app.open({ scratch, environment: { TSD: failingOnceTsd(scratch, "boom") } });
  t.after(async () => {
    await window.close();
    scratch.remove();
  });

  await window.waitForStatus("down");
  assert.equal((await window.text("#exit-text")).trim(), "tsd stopped: boom");
  await window.screenshot("link-tsd-stopped");
  assert.match(app.driverLog(), /^tsd: boom$/m, "the shell copies tsd's error line to its own standard error");

  await window.recordEvents();
  await window.driver.findElement({ css: "#start-again" }).click();
  await window.waitForStatus("ready");
  await window.waitForText("#health-version", "2.0.0-alpha.1");
  await window.screenshot("link-started-again");
  const events = await window.events();
  assert.ok(events.some(([name]) => name === "tsd-line"), "tsd's lines arrive as tsd-line");
  assert.deepEqual(events.filter(([name]) => name === "tsd-exit"), [], "the new tsd runs on");
});

const argumentCases = [["--foo", "bar"], ["https://example.com/"], ["--display", ":4242"]];
for (const args of argumentCases) {
  test(`started with ${args.join(" ")}, the program behaves as without arguments`, async (t) => {
    const window = await app.open({ args });
    t.after(() => window.close());

    await window.waitForStatus("ready");
    await window.waitForText("#health-version", "2.0.0-alpha.1");
    assert.equal(await window.driver.getCurrentUrl(), "tessellor://localhost/index.html");
    assert.equal(await window.driver.getTitle(), "Tessellor");
  });
}
