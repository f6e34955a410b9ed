// One run of the program, driven over WebDriver: the session attaches to
// the window the program opened and to the page it loaded by itself.
import { Builder } from "selenium-webdriver";
import { makeScratch } from "./scratch.js";
import { keepPng } from "./screenshots.js";
import { settings } from "./settings.js";
import { processesGone } from "./shell_process.js";
import { isViewable, pngOfWindow, topLevelWindows } from "./x_window.js";

const PAGE_TIMEOUT_MS = 15_000;

// Calls a command over the page's channel exactly as the page does.
const INVOKE = `
  const [command, body, done] = arguments;
  fetch("ipc://localhost/" + command, { method: "POST", body }).then(
    async (response) => done({ status: response.status, body: await response.text() }),
    (error) => done({ error: String(error) }),
  );`;

// Resolves once the page has been through two frames, so what it changed
// before the call has been painted.
const AFTER_PAINT = `
  const done = arguments[arguments.length - 1];
  requestAnimationFrame(() => requestAnimationFrame(() => done()));`;

// Keeps every event batch the shell dispatches, for tests that count them.
const RECORD_EVENTS = `
  window.__windowTestEvents = [];
  window.addEventListener("tessellor:events", (event) => {
    for (const [name, payload] of event.detail) window.__windowTestEvents.push([name, payload]);
  });`;

export class AppWindow {
  constructor(driver, display, scratch, keepScratch) {
    this.driver = driver;
    this.display = display;
    this.scratch = scratch;
    this.keepScratch = keepScratch;
  }

  script(source, ...args) {
    return this.driver.executeScript(source, ...args);
  }

  asyncScript(source, ...args) {
    return this.driver.executeAsyncScript(source, ...args);
  }

  // {status, body} as the page's fetch saw them, or {error} when it failed.
  invoke(command, body) {
    return this.asyncScript(INVOKE, command, body);
  }

  text(selector) {
    return this.script(`return document.querySelector(arguments[0])?.textContent ?? null;`, selector);
  }

  async waitFor(what, condition, timeoutMs = PAGE_TIMEOUT_MS) {
    let last;
    try {
      return await this.driver.wait(async () => (last = await condition()), timeoutMs);
    } catch (error) {
      throw new Error(`gave up waiting for ${what} (last seen: ${JSON.stringify(last)}): ${error.message}`, {
        cause: error,
      });
    }
  }

  waitForText(selector, expected, timeoutMs) {
    return this.waitFor(`${selector} to read ${JSON.stringify(expected)}`, async () => {
      const text = await this.text(selector);
      return text !== null && text.trim() === expected ? text : false;
    }, timeoutMs);
  }

  waitForStatus(status, timeoutMs) {
    return this.waitForText("#link-status", status, timeoutMs);
  }

  // The window's pixels as the X server shows them, once the page has
  // painted. Taken from the screen rather than through WebDriver, whose
  // screenshots ask WebKit to render the page again and never answer while
  // the view draws without compositing.
  async screenshot(name) {
    await this.asyncScript(AFTER_PAINT);
    const shown = topLevelWindows(this.display, "Tessellor").filter((w) => isViewable(this.display, w.id));
    if (shown.length !== 1) throw new Error(`${shown.length} Tessellor windows on the screen, not one`);
    return keepPng(name, pngOfWindow(this.display, shown[0].id));
  }

  recordEvents() {
    return this.script(RECORD_EVENTS);
  }

  events() {
    return this.script(`return window.__windowTestEvents;`);
  }

  // Ends the program: quitting the session closes its window, and the
  // program's helpers and tsd go with it, before anything removes their
  // files. Closing twice is harmless, so a test's own clean-up and the
  // fixture's may both run.
  close() {
    this.closed ??= (async () => {
      try {
        await this.driver.quit();
        await processesGone(this.scratch.home);
      } finally {
        if (!this.keepScratch) this.scratch.remove();
      }
    })();
    return this.closed;
  }
}

// environment: variables for the program (TSD stays unset unless given);
// pathFirst: folders searched before the program's own on PATH.
export async function openAppWindow(driverUrl, display, label, options = {}) {
  const { scratch = makeScratch(label), environment = {}, pathFirst = [], args = [] } = options;
  const variables = {
    ...scratch.environment,
    PATH: [...pathFirst, settings.binFolder, "/usr/bin", "/bin"].join(":"),
    // Keeps the web process from writing a shader cache into the scratch
    // HOME while the scratch is being removed.
    MESA_SHADER_CACHE_DISABLE: "true",
    ...environment,
  };
  // The driver passes no environment of its own, so `env` sets it and then
  // becomes the program: the session still ends the very process it started.
  const envArgs = "TSD" in environment ? [] : ["-u", "TSD"];
  for (const [name, value] of Object.entries(variables)) envArgs.push(`${name}=${value}`);
  const capabilities = {
    browserName: "Tessellor",
    "webkitgtk:browserOptions": { binary: "/usr/bin/env", args: [...envArgs, settings.program, ...args] },
  };
  let driver;
  try {
    driver = await new Builder().usingServer(driverUrl).withCapabilities(capabilities).build();
  } catch (error) {
    if (!options.scratch) scratch.remove();
    throw error;
  }
  await driver.manage().setTimeouts({ script: PAGE_TIMEOUT_MS });
  const window = new AppWindow(driver, display, scratch, Boolean(options.scratch));
  await window.waitFor("the page", () => window.text("#link-status"));
  return window;
}
