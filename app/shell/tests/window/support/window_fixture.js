// Per test file: an X server and a driver of its own, started with the
// first window and stopped after the last test, also when tests fail.
// Windows that a failing test left open are closed first.
import { after } from "node:test";
import { openAppWindow } from "./app_window.js";
import { makeScratch } from "./scratch.js";
import { startWebDriver } from "./webdriver_server.js";
import { startXvfb } from "./xvfb.js";

export function windowFixture(label) {
  let shared;
  let xvfb;
  let webDriver;
  let base;
  let started;
  const open = new Set();

  async function start() {
    xvfb = await startXvfb();
    base = makeScratch(`${label}-driver`);
    const environment = { ...process.env, ...base.environment, DISPLAY: xvfb.display, GDK_BACKEND: "x11" };
    delete environment.WAYLAND_DISPLAY;
    webDriver = await startWebDriver(environment);
  }

  after(async () => {
    for (const window of open) await window.close().catch(() => {});
    await webDriver?.stop();
    await xvfb?.stop();
    base?.remove();
  });

  return {
    get display() {
      return xvfb.display;
    },
    driverLog: () => webDriver.log(),
    async open(options) {
      await (started ??= start());
      const window = await openAppWindow(webDriver.url, xvfb.display, label, options);
      const close = window.close.bind(window);
      window.close = async () => {
        open.delete(window);
        await close();
      };
      open.add(window);
      return window;
    },
    // One window for the whole file, opened by the first test that asks and
    // handed out once its page is linked to tsd.
    shared(options) {
      shared ??= this.open(options).then(async (window) => {
        await window.waitForStatus("ready");
        return window;
      });
      return shared;
    },
  };
}
