// Measures every figure and its baseline in one run and prints one line per
// figure, then the count of targets met and missed. bench/run calls it with
// the built programs and an X display ready.
//
//   node figures.mjs <bin folder> <page folder> <scratch folder>
//
// Repetitions: latency 10 000 sequential samples of road and floor,
// alternating; relay throughput and large lines the median of 3 floods each;
// their baselines one run each (a long run is its own average); start-up
// and memory the median of 11 starts of each program; the install check the
// median of 200 runs of each, alternating.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { measureRoad } from "./road.mjs";
import { measureStart } from "./start.mjs";

const [binFolder, pageFolder, scratch] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));

const LATENCY_SAMPLES = 10_000;
const FLOOD_LINES = 1_000_000;
const SMALL = 100;
const LARGE_LINES = 1000;
const LARGE = 1 << 20;
const FLOOD_REPETITIONS = 3;
const START_REPETITIONS = 11;
const INSTALL_CHECK_REPETITIONS = 200;

const log = (text) => process.stderr.write(`== ${text}\n`);

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(p * sorted.length) - 1)];
}
const median = (values) => percentile(values, 0.5);

function run(program, args, environment) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { env: environment, stdio: ["ignore", "pipe", "inherit"] });
    let output = "";
    child.stdout.on("data", (chunk) => (output += chunk));
    child.on("error", reject);
    child.on("exit", (code) =>
      code === 0
        ? resolve(JSON.parse(output))
        : reject(new Error(`${path.basename(program)} ended with ${code}`)),
    );
  });
}

// "N faulty", with the first fault when there is one.
function faultText(runs) {
  const faults = runs.reduce((sum, r) => sum + r.faults, 0);
  const first = runs.find((r) => r.firstFault)?.firstFault;
  return { faults, text: `${faults} faulty${first ? `: ${first}` : ""}` };
}

const figures = [];
function figure(name, value, unit, baseline, baselineUnit, ratio, target, met) {
  figures.push(
    `${name}: ${value} ${unit}, baseline ${baseline} ${baselineUnit}, ratio ${ratio.toFixed(2)}, ` +
      `target ${target}, ${met ? "met" : "missed"}`,
  );
}

fs.mkdirSync(scratch, { recursive: true });
const details = {};

// ---- the road: latency, floods --------------------------------------------
log("road latency, relay throughput and large lines in the shell's window");
{
  const floods = [];
  for (let i = 0; i < FLOOD_REPETITIONS; i++) floods.push([FLOOD_LINES, SMALL], [LARGE_LINES, LARGE]);
  // The large lines' bytes once more, as 100-byte lines.
  floods.push([(LARGE_LINES * LARGE) / SMALL, SMALL]);
  const road = await measureRoad({
    binFolder,
    scratch,
    plan: { latencySamples: LATENCY_SAMPLES, floods },
    timeoutMs: 400_000,
  });
  details.road = {
    latency: road.latency,
    small: road.floods.filter((_, i) => i < 2 * FLOOD_REPETITIONS && i % 2 === 0),
    large: road.floods.filter((_, i) => i < 2 * FLOOD_REPETITIONS && i % 2 === 1),
    sameBytes: road.floods[2 * FLOOD_REPETITIONS],
  };
}

log("one evaluation per event, in a web view of its own");
details.evaluationPerEvent = await run(
  path.join(binFolder, "bench_event_baseline"),
  [path.join(here, "flood_check.js"), String(FLOOD_LINES), String(SMALL)],
  process.env,
);

log("start-up and memory, against MiniBrowser");
details.start = await measureStart({ binFolder, scratch, pageFolder, repetitions: START_REPETITIONS });

log("install check");
details.installCheck = await run(
  path.join(binFolder, "bench_install_check"),
  [String(INSTALL_CHECK_REPETITIONS)],
  { HOME: fs.mkdtempSync(path.join(scratch, "install-check-")), PATH: "/usr/bin:/bin" },
);

fs.writeFileSync(path.join(scratch, "details.json"), JSON.stringify(details));

// ---- figures ----------------------------------------------------------------
const { latency, small, large, sameBytes } = details.road;
const ms = (v) => v.toFixed(3);
for (const [p, label, limit] of [
  [0.5, "p50", 1.3],
  [0.99, "p99", 2],
]) {
  const road = percentile(latency.roads, p);
  const floor = percentile(latency.floors, p);
  const ratio = road / floor;
  const name = `road latency ${label}`;
  figure(name, ms(road), "ms", ms(floor), "ms (channel floor)", ratio, `≤ ${limit}`, ratio <= limit);
}

const smallRate = median(small.map((r) => r.received / (r.elapsedMs / 1000)));
const evaluationRate =
  details.evaluationPerEvent.received / (details.evaluationPerEvent.elapsedMs / 1000);
const smallCheck = faultText([...small, details.evaluationPerEvent]);
figure(
  "relay throughput",
  Math.round(smallRate),
  "events/s",
  Math.round(evaluationRate),
  "events/s (one evaluation per event)",
  smallRate / evaluationRate,
  `≥ 5, no line lost, merged or reordered (${smallCheck.text})`,
  smallRate / evaluationRate >= 5 && smallCheck.faults === 0,
);

const mbps = (r, size) => (r.received * size) / 1e6 / (r.elapsedMs / 1000);
const largeRate = median(large.map((r) => mbps(r, LARGE)));
const sameBytesRate = mbps(sameBytes, SMALL);
const largeCheck = faultText([...large, sameBytes]);
figure(
  "large lines",
  largeRate.toFixed(1),
  "MB/s",
  sameBytesRate.toFixed(1),
  "MB/s (the same bytes as 100-byte lines)",
  largeRate / sameBytesRate,
  `≥ 0.5, every line whole (${largeCheck.text})`,
  largeRate / sameBytesRate >= 0.5 && largeCheck.faults === 0,
);

const { shell, minibrowser } = details.start;
const shellPaint = median(shell.map((r) => r.paintMs));
const browserPaint = median(minibrowser.map((r) => r.paintMs));
figure(
  "start to paint",
  shellPaint.toFixed(0),
  "ms",
  browserPaint.toFixed(0),
  "ms (MiniBrowser)",
  shellPaint / browserPaint,
  "≤ 1.1",
  shellPaint / browserPaint <= 1.1,
);
const shellReady = median(shell.map((r) => r.readyMs));
figure(
  "start to ready",
  shellReady.toFixed(0),
  "ms",
  shellPaint.toFixed(0),
  "ms (own paint)",
  shellReady / shellPaint,
  "≤ paint + 150 ms",
  shellReady <= shellPaint + 150,
);
const shellMemory = median(shell.map((r) => r.residentMb));
const browserMemory = median(minibrowser.map((r) => r.residentMb));
figure(
  "memory",
  shellMemory.toFixed(0),
  "MiB",
  browserMemory.toFixed(0),
  "MiB (MiniBrowser)",
  shellMemory / browserMemory,
  "≤ 1.1",
  shellMemory / browserMemory <= 1.1,
);

const check = details.installCheck;
const checkMs = median(check.check_ms);
const bareMs = median(check.bare_ms);
figure(
  "install check",
  checkMs.toFixed(2),
  "ms",
  bareMs.toFixed(2),
  "ms (the cksum run alone)",
  checkMs / bareMs,
  `≤ 1.1, nothing written (${check.nothing_written ? "nothing" : "something"} written)`,
  checkMs / bareMs <= 1.1 && check.nothing_written,
);

for (const line of figures) console.log(line);
const met = figures.filter((line) => line.endsWith(", met")).length;
console.log(`${met} met, ${figures.length - met} missed`);
