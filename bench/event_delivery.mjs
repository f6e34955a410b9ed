// How events reach the page under load, in the shipped shell's window: a
// flood of numbered 100-byte lines (throughput, every line checked) while a
// 10 ms timer chain in the page notes how late each turn runs, and the
// sequential road latency against the channel floor. For choosing how the
// shell sizes and delivers event batches.
//
//   node event_delivery.mjs <bin folder> <scratch> [rounds]
//
// Needs DISPLAY; prints one JSON object per round and a summary.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { runPageScript } from "./page_run.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const floodCheck = fs.readFileSync(path.join(here, "flood_check.js"), "utf8");
const [binFolder, scratch, roundsText = "3"] = process.argv.slice(2);
const ROUNDS = Number(roundsText);
const LINES = 1_000_000;
const SIZE = 100;
const LATENCY_SAMPLES = 2000;

const script = `(async () => {
  // Every 10 ms the timer asks to run again; how late each turn ran.
  function timerChain() {
    let wanted = performance.now() + 10, worst = 0, turns = 0, stopped = false;
    const lates = [];
    const turn = () => {
      if (stopped) return;
      const now = performance.now();
      lates.push(now - wanted);
      turns++;
      wanted = now + 10;
      setTimeout(turn, 10);
    };
    setTimeout(turn, 10);
    return () => {
      stopped = true;
      lates.sort((a, b) => a - b);
      return { worstMs: lates[lates.length - 1] ?? 0, p99Ms: lates[Math.floor(lates.length * 0.99)] ?? 0, turns };
    };
  }

  function flood(count, size) {
    return new Promise((resolve) => {
      (${floodCheck})(count, size, resolve);
      const line = JSON.stringify({ jsonrpc: "2.0", id: 3e9, method: "bench.flood", params: { count, size } });
      fetch("ipc://localhost/daemon_send", { method: "POST", body: JSON.stringify({ line }) });
    });
  }

  // The page's clock ticks in whole milliseconds: each sample starts right
  // at a tick and its end is placed within its tick by counting spins.
  const spin = () => {
    const from = performance.now();
    let turns = 0, now;
    while ((now = performance.now()) === from) turns++;
    return [now, turns];
  };
  const endTime = () => {
    const [tick, turns] = spin();
    return tick - turns / Math.max(1, spin()[1]);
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
    const line = JSON.stringify({ jsonrpc: "2.0", id, method: "bench.echo", params: null });
    waitingFor = '"id":' + id + ",";
    const reply = new Promise((resolve) => (replied = resolve));
    const start = spin()[0];
    const sent = fetch("ipc://localhost/daemon_send", { method: "POST", body: JSON.stringify({ line }) }).then((r) => r.text());
    const at = await reply;
    await sent;
    return at - start;
  }

  const rounds = [];
  for (let r = 0; r < ${ROUNDS}; r++) {
    const stop = timerChain();
    const result = await flood(${LINES}, ${SIZE});
    const timer = stop();
    const floors = [], roads = [];
    for (let i = 0; i < ${LATENCY_SAMPLES}; i++) {
      floors.push(await floor());
      roads.push(await road(1e9 + r * 1e6 + i));
    }
    rounds.push({ ...result, timer, floors, roads });
  }
  window.__benchResult = JSON.stringify({ rounds });
})().catch((error) => { window.__benchResult = JSON.stringify({ error: String(error) }); });`;

fs.mkdirSync(scratch, { recursive: true });
const scriptFile = path.join(scratch, "event-delivery-script.js");
fs.writeFileSync(scriptFile, script);
const result = await runPageScript({
  binFolder,
  home: path.join(scratch, "event-delivery-home"),
  tsd: path.join(binFolder, "bench_tsd"),
  script: scriptFile,
  out: path.join(scratch, "event-delivery-result.json"),
  timeoutMs: 600_000,
});
if (result.error) throw new Error(result.error);
const pct = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(p * sorted.length) - 1)];
};
for (const round of result.rounds) {
  console.log(
    JSON.stringify({
      linesPerS: Math.round(round.received / (round.elapsedMs / 1000)),
      faults: round.faults,
      firstFault: round.firstFault,
      worstTimerLateMs: +round.timer.worstMs.toFixed(1),
      p99TimerLateMs: +round.timer.p99Ms.toFixed(1),
      roadP50: +pct(round.roads, 0.5).toFixed(3),
      roadP99: +pct(round.roads, 0.99).toFixed(3),
      floorP50: +pct(round.floors, 0.5).toFixed(3),
      floorP99: +pct(round.floors, 0.99).toFixed(3),
    }),
  );
}
