// The road from the page to tsd and back, in the real window: sequential
// request latency against the channel's own floor, and floods of numbered
// lines checked page-side. The shell runs with TSD naming bench_tsd; the
// page probe runs the script below in the page once tsd is ready and hands
// back what it leaves in window.__benchResult.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { runPageScript } from "./page_run.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const floodCheck = fs.readFileSync(path.join(here, "flood_check.js"), "utf8");

// The page's clock ticks in whole milliseconds, coarser than what is
// measured here. So each sample starts right at a tick, and at its end the
// page spins until the next tick, counting turns, then one more whole tick
// to learn how fast it turns just then: the turns left to the tick place
// the end within it.
const LATENCY = `
  const spin = () => {
    const from = performance.now();
    let turns = 0, now;
    while ((now = performance.now()) === from) turns++;
    return [now, turns];
  };
  const endTime = () => {
    const [tick, turns] = spin();
    const turnsPerMs = spin()[1];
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

  // A bare call that the channel rejects at once: no command runs.
  async function floor() {
    const start = spin()[0];
    await fetch("ipc://localhost/bench_floor", { method: "POST", body: "{}" }).then((r) => r.text());
    return endTime() - start;
  }

  // daemon_send with a request; done when tsd's reply reaches the listener.
  async function road(id) {
    const line = JSON.stringify({ jsonrpc: "2.0", id, method: "bench.echo", params: null });
    const body = JSON.stringify({ line });
    waitingFor = '"id":' + id + ",";
    const reply = new Promise((resolve) => (replied = resolve));
    const start = spin()[0];
    const sent = fetch("ipc://localhost/daemon_send", { method: "POST", body }).then((r) => r.text());
    const at = await reply;
    const answer = await sent;
    if (answer !== "null") throw new Error("daemon_send answered " + answer);
    return at - start;
  }

  async function measureLatency(samples) {
    for (let i = 0; i < 200; i++) spin(); // lets the engine compile the loop first
    for (let i = 0; i < 200; i++) {
      await floor();
      await road(1e9 + i);
    }
    const floors = [], roads = [];
    for (let i = 0; i < samples; i++) {
      floors.push(await floor());
      roads.push(await road(2e9 + i));
    }
    return { floors, roads };
  }

  function measureFlood(count, size) {
    return new Promise((resolve) => {
      (${floodCheck})(count, size, resolve);
      const params = { count, size };
      const line = JSON.stringify({ jsonrpc: "2.0", id: 3e9, method: "bench.flood", params });
      fetch("ipc://localhost/daemon_send", { method: "POST", body: JSON.stringify({ line }) });
    });
  }`;

// plan: {latencySamples, floods: [[count, size], ...]}; the result holds
// latency {floors, roads} and floods [{elapsedMs, received, faults, firstFault}].
function pageScript(plan) {
  return `(async () => {
  ${LATENCY}
  const plan = ${JSON.stringify(plan)};
  const latency = await measureLatency(plan.latencySamples);
  const floods = [];
  for (const [count, size] of plan.floods) floods.push(await measureFlood(count, size));
  window.__benchResult = JSON.stringify({ latency, floods });
})().catch((error) => { window.__benchResult = JSON.stringify({ error: String(error) }); });`;
}

export async function measureRoad({ binFolder, scratch, plan, timeoutMs }) {
  const script = path.join(scratch, "road-script.js");
  fs.writeFileSync(script, pageScript(plan));
  const result = await runPageScript({
    binFolder,
    home: path.join(scratch, "road-home"),
    tsd: path.join(binFolder, "bench_tsd"),
    script,
    out: path.join(scratch, "road-result.json"),
    timeoutMs,
  });
  if (result.error) throw new Error(`the page's script failed: ${result.error}`);
  return result;
}
