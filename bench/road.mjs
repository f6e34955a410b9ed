// The road from the page to tsd and back, driven over WebDriver in the real
// window: sequential request latency against the channel's own floor, and
// floods of numbered lines checked page-side. The program runs with TSD
// naming bench_tsd.
import { Builder } from "selenium-webdriver";
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const floodCheck = fs.readFileSync(path.join(here, "flood_check.js"), "utf8");

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.on("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

async function startDriver(environment) {
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--replace-on-new-session"], {
    env: environment,
    stdio: ["ignore", "ignore", "inherit"],
  });
  const url = `http://127.0.0.1:${port}`;
  for (let tries = 0; tries < 200; tries++) {
    try {
      if ((await fetch(`${url}/status`)).ok) return { url, process: driver };
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  driver.kill("SIGKILL");
  throw new Error("WebKitWebDriver did not answer");
}

// The page's clock ticks in whole milliseconds, coarser than what is
// measured here. So each sample starts right at a tick, and at its end the
// page spins until the next tick, counting turns: the turns left to the tick,
// at the calibrated turns per millisecond, place the end within the tick.
const LATENCY = `
  const [samples, done] = arguments;
  const spin = () => {
    const from = performance.now();
    let turns = 0, now;
    while ((now = performance.now()) === from) turns++;
    return [now, turns];
  };
  let turnsPerMs = 0;
  const rates = [];
  const calibrate = () => {
    spin();
    let turns = 0;
    for (let i = 0; i < 20; i++) turns += spin()[1];
    turnsPerMs = turns / 20;
    rates.push(turnsPerMs);
  };
  const endTime = () => {
    const [tick, turns] = spin();
    return tick - turns / turnsPerMs;
  };

  let waitingFor = null, replied = null;
  window.addEventListener("tessellor:events", (event) => {
    if (waitingFor === null) return;
    for (const [name, payload] of event.detail) {
      if (name === "tsd-line" && payload.includes(waitingFor)) {
        const at = endTime();
        waitingFor = null;
        replied(at);
        return;
      }
    }
  });

  async function floor() {
    const start = spin()[0];
    await fetch("ipc://localhost/bench_floor", { method: "POST", body: "{}" }).then((r) => r.text());
    return endTime() - start;
  }

  async function road(id) {
    const body = JSON.stringify({ line: JSON.stringify({ jsonrpc: "2.0", id, method: "bench.echo", params: null }) });
    waitingFor = '"id":' + id + ",";
    const reply = new Promise((resolve) => (replied = resolve));
    const start = spin()[0];
    const sent = fetch("ipc://localhost/daemon_send", { method: "POST", body }).then((r) => r.text());
    const at = await reply;
    const answer = await sent;
    if (answer !== "null") throw new Error("daemon_send answered " + answer);
    return at - start;
  }

  (async () => {
    for (let i = 0; i < 200; i++) spin();  // lets the engine compile the loop first
    calibrate();
    const floors = [], roads = [];
    for (let i = 0; i < 200; i++) { await floor(); await road(1e9 + i); }  // warm-up
    for (let i = 0; i < samples; i++) {
      if (i % 500 === 0) calibrate();
      floors.push(await floor());
      roads.push(await road(2e9 + i));
    }
    done({ floors, roads, rates });
  })().catch((error) => done({ error: String(error) }));`;

const FLOOD = `
  const floodCheck = ${floodCheck};
  const [count, size, done] = arguments;
  floodCheck(count, size, done);
  const line = JSON.stringify({ jsonrpc: "2.0", id: 3e9, method: "bench.flood", params: { count, size } });
  fetch("ipc://localhost/daemon_send", { method: "POST", body: JSON.stringify({ line }) });`;

export function scratchEnvironment(home) {
  fs.mkdirSync(path.join(home, "runtime"), { recursive: true, mode: 0o700 });
  const environment = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, ".local/share"),
    XDG_CONFIG_HOME: path.join(home, ".config"),
    XDG_CACHE_HOME: path.join(home, ".cache"),
    XDG_STATE_HOME: path.join(home, ".local/state"),
    XDG_RUNTIME_DIR: path.join(home, "runtime"),
    GDK_BACKEND: "x11",
  };
  delete environment.WAYLAND_DISPLAY;
  delete environment.TSD;
  return environment;
}

// Opens the shell under WebDriver and hands the session to `work` once the
// page says tsd is ready; the session ends the program afterwards.
export async function withShell(binFolder, home, work) {
  const environment = {
    ...scratchEnvironment(home),
    PATH: `${binFolder}:/usr/bin:/bin`,
    TSD: path.join(binFolder, "bench_tsd"),
  };
  const webDriver = await startDriver(environment);
  let session;
  try {
    session = await new Builder()
      .usingServer(webDriver.url)
      .withCapabilities({
        browserName: "Tessellor",
        "webkitgtk:browserOptions": { binary: path.join(binFolder, "tessellor"), args: [] },
      })
      .build();
    await session.manage().setTimeouts({ script: 600_000 });
    await session.wait(async () => {
      const status = await session.executeScript(`return document.querySelector("#link-status")?.textContent ?? null;`);
      return status?.trim() === "ready";
    }, 30_000);
    return await work(session);
  } finally {
    await session?.quit().catch(() => {});
    webDriver.process.kill("SIGTERM");
  }
}

// {floors, roads, rates}: milliseconds per sample, alternating floor and road.
export function measureLatency(session, samples) {
  return session.executeAsyncScript(LATENCY, samples);
}

// {elapsedMs, received, faults, firstFault} for `count` lines of `size` bytes.
export function measureFlood(session, count, size) {
  return session.executeAsyncScript(FLOOD, count, size);
}
