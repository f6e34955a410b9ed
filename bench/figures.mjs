// Measures every figure and its baseline in one run and prints one line per
// figure, then the count of targets met and missed. bench/run calls it with
// the built programs and an X display ready.
//
//   node figures.mjs <build folder> <scratch folder>
//
// Repetitions: latency 5 rounds of 2000 sequential samples of road and
// floor, alternating, the target judged on the median round; memory around
// one flood of 1 GB of 100-byte lines, whose rate is also the large lines'
// baseline; relay throughput (10^6 lines of 100 bytes) with the page's
// timer chain, its baseline, and large lines (300 lines of 1 MiB) the
// median of 3 floods each; start-up and memory the median of 11 starts of
// each program; the install check the median of 200 runs of each,
// alternating; lines to tsd the median of 3 runs of 5000 lines each.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { measureFloods, measureLatency, measureMemory, measurePush } from "./road.mjs";
import { measureStart } from "./start.mjs";

const [buildFolder, scratch] = process.argv.slice(2);
const binFolder = path.join(buildFolder, "bin");
const pageFolder = path.join(buildFolder, "app/shell/ui-dist");
const realTsd = path.join(buildFolder, "tsd/tsd");
const here = path.dirname(fileURLToPath(import.meta.url));

const LATENCY_ROUNDS = 5;
const LATENCY_SAMPLES = 2000;
const FLOOD_LINES = 1_000_000;
const SMALL = 100;
const LARGE_LINES = 300;
const LARGE = 1 << 20;
const FLOOD_REPETITIONS = 3;
// 1 GB of 100-byte lines: the memory figure's flood, and the rate that large
// lines are held against.
const MEMORY_LINES = 10_000_000;
const SETTLE_MS = 3000;
const START_REPETITIONS = 11;
const INSTALL_CHECK_REPETITIONS = 200;
const PUSH_LINES = 5_000;
const PUSH_REPETITIONS = 3;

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

const spread = (values, digits) =>
  `${Math.min(...values).toFixed(digits)}–${Math.max(...values).toFixed(digits)}`;


// "N faulty", with the first fault when there is one.
function faultText(runs) {
  const faults = runs.reduce((sum, r) => sum + r.faults, 0);
  const first = runs.find((r) => r.firstFault)?.firstFault;
  return { faults, text: `${faults} faulty${first ? `: ${first}` : ""}` };
}

const figures = [];
const measuredOnly = [];
function figure(name, value, unit, baseline, baselineUnit, ratio, target, met, ratioNote = "") {
  figures.push(
    `${name}: ${value} ${unit}, baseline ${baseline} ${baselineUnit}, ratio ${ratio.toFixed(2)}${ratioNote}, ` +
      `target ${target}, ${met ? "met" : "missed"}`,
  );
}

fs.mkdirSync(scratch, { recursive: true });
const details = {};

// ---- measuring ----------------------------------------------------------------
log("road latency through tsd, in the shell's window");
details.latency = await measureLatency({
  binFolder,
  tsd: realTsd,
  scratch,
  rounds: LATENCY_ROUNDS,
  samples: LATENCY_SAMPLES,
  timeoutMs: 300_000,
});

log("memory around a flood of 1 GB, in the shell's window");
details.memory = await measureMemory({
  binFolder,
  scratch,
  count: MEMORY_LINES,
  size: SMALL,
  settleMs: SETTLE_MS,
  timeoutMs: 1_800_000,
});

log("relay throughput with a timer chain in the page, and large lines, in the shell's window");
{
  const floods = [];
  for (let i = 0; i < FLOOD_REPETITIONS; i++) floods.push([FLOOD_LINES, SMALL], [LARGE_LINES, LARGE]);
  const result = await measureFloods({ binFolder, scratch, floods, timeoutMs: 1_800_000 });
  details.small = result.filter((_, i) => i % 2 === 0);
  details.large = result.filter((_, i) => i % 2 === 1);
}

log("lines from the page to tsd, in the shell's window");
{
  const line = `{"jsonrpc":"2.0","method":"bench.sink","params":"${"x".repeat(SMALL - 51)}"}`;
  if (line.length !== SMALL) throw new Error("the pushed line is not 100 bytes");
  details.pushes = await measurePush({
    binFolder,
    scratch,
    count: PUSH_LINES,
    line,
    repetitions: PUSH_REPETITIONS,
    timeoutMs: 600_000,
  });
}

log("one evaluation per event, in a web view of its own");
details.evaluationPerEvent = [];
for (let i = 0; i < FLOOD_REPETITIONS; i++) {
  details.evaluationPerEvent.push(
    await run(
      path.join(binFolder, "bench_event_baseline"),
      [path.join(here, "flood_check.js"), String(FLOOD_LINES), String(SMALL)],
      process.env,
    ),
  );
}

log("lines written straight into tsd's pipe");
details.pipeSend = [];
for (let i = 0; i < PUSH_REPETITIONS; i++) {
  details.pipeSend.push(
    await run(
      path.join(binFolder, "bench_pipe_send"),
      [path.join(binFolder, "bench_tsd"), String(PUSH_LINES), String(SMALL)],
      process.env,
    ),
  );
}

log("start-up and memory, against the floor window");
details.start = await measureStart({ binFolder, scratch, pageFolder, repetitions: START_REPETITIONS });

log("install check");
details.installCheck = await run(
  path.join(binFolder, "bench_install_check"),
  [String(INSTALL_CHECK_REPETITIONS)],
  { HOME: fs.mkdtempSync(path.join(scratch, "install-check-")), PATH: "/usr/bin:/bin" },
);

fs.writeFileSync(path.join(scratch, "details.json"), JSON.stringify(details));

// ---- figures ----------------------------------------------------------------
const ms = (v) => v.toFixed(3);
for (const [p, label, limit] of [
  [0.5, "p50", 1.3],
  [0.99, "p99", 2],
]) {
  const rounds = details.latency.map(({ roads, floors }) => {
    const road = percentile(roads, p);
    const floor = percentile(floors, p);
    return { road, floor, ratio: road / floor };
  });
  const ratios = rounds.map((r) => r.ratio);
  const ratio = median(ratios);
  const negative = details.latency.flatMap((r) => [...r.roads, ...r.floors]).filter((v) => v < 0).length;
  figure(
    `road latency ${label}`,
    ms(median(rounds.map((r) => r.road))),
    "ms",
    ms(median(rounds.map((r) => r.floor))),
    "ms (channel floor)",
    ratio,
    `≤ ${limit}`,
    ratio <= limit && negative === 0,
    ` (median of ${rounds.length} rounds, spread ${spread(ratios, 2)}${negative ? `, ${negative} negative samples` : ""})`,
  );
}

const { memory, small, large, pushes } = details;
const rate = (r) => r.received / (r.elapsedMs / 1000);
const smallRate = median(small.map(rate));
const evaluationRate = median(details.evaluationPerEvent.map(rate));
const smallCheck = faultText([...small, ...details.evaluationPerEvent]);
figure(
  "relay throughput",
  Math.round(smallRate),
  "events/s",
  Math.round(evaluationRate),
  "events/s (one evaluation per event)",
  smallRate / evaluationRate,
  `≥ 5, no line lost, merged or reordered (${smallCheck.text})`,
  smallRate / evaluationRate >= 5 && smallCheck.faults === 0,
  ` (medians of ${small.length} and ${details.evaluationPerEvent.length} floods)`,
);

const mbps = (r, size) => (r.received * size) / 1e6 / (r.elapsedMs / 1000);
const largeRate = median(large.map((r) => mbps(r, LARGE)));
const sameBytesRate = mbps(memory.relayed, SMALL);
const largeCheck = faultText([...large, memory.relayed]);
figure(
  "large lines",
  largeRate.toFixed(1),
  "MB/s",
  sameBytesRate.toFixed(1),
  "MB/s (1 GB as 100-byte lines)",
  largeRate / sameBytesRate,
  `≥ 0.5, every line whole (${largeCheck.text})`,
  largeRate / sameBytesRate >= 0.5 && largeCheck.faults === 0,
);

const memoryRatio = memory.afterKb / memory.beforeKb;
figure(
  "memory after 1 GB",
  (memory.afterKb / 1024).toFixed(0),
  "MiB PSS (page caught up)",
  (memory.beforeKb / 1024).toFixed(0),
  "MiB PSS (before the flood)",
  memoryRatio,
  "≤ 1.05",
  memoryRatio <= 1.05,
);

const lates = small.map((r) => r.longestLateMs);
const stall = median(lates);
figures.push(
  `page stall during a flood: ${stall.toFixed(1)} ms (longest lateness of a 10 ms timer chain, median of ` +
    `${lates.length} floods of ${FLOOD_LINES} lines, spread ${spread(lates, 1)} ms), relay meanwhile ` +
    `${(smallRate / evaluationRate).toFixed(2)}× per-event evaluation, target ≤ 50 ms with relay ≥ 5×, ` +
    `${stall <= 50 && smallRate / evaluationRate >= 5 ? "met" : "missed"}`,
);

const { shell, floor } = details.start;
const shellPaint = median(shell.map((r) => r.paintMs));
const floorPaint = median(floor.map((r) => r.paintMs));
figure(
  "start to paint",
  shellPaint.toFixed(0),
  "ms",
  floorPaint.toFixed(0),
  "ms (floor window)",
  shellPaint / floorPaint,
  "≤ 1.0",
  shellPaint / floorPaint <= 1.0,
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
const shellMemory = median(shell.map((r) => r.pssMb));
const floorMemory = median(floor.map((r) => r.pssMb));
figure(
  "memory",
  shellMemory.toFixed(0),
  "MiB PSS",
  floorMemory.toFixed(0),
  "MiB PSS (floor window)",
  shellMemory / floorMemory,
  "≤ 0.9",
  shellMemory / floorMemory <= 0.9,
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
  ` (the checksum of the ${(check.tsd_bytes / 1e6).toFixed(2)} MB tsd alone: ${median(check.checksum_ms).toFixed(2)} ms)`,
);

// No target yet: measured and shown, not counted.
const pushRate = median(pushes.map((r) => r.lines / (r.elapsedMs / 1000)));
const pipeRate = median(details.pipeSend.map((r) => r.lines / (r.elapsedMs / 1000)));
const pushFaults = [...pushes, ...details.pipeSend].filter((r) => r.lines !== PUSH_LINES).length;
const lineMB = (SMALL + 1) / 1e6;
measuredOnly.push(
  `page to tsd: ${Math.round(pushRate)} lines/s, ${(pushRate * lineMB).toFixed(2)} MB/s, ` +
    `baseline ${Math.round(pipeRate)} lines/s, ${(pipeRate * lineMB).toFixed(1)} MB/s (one write per line into the pipe), ` +
    `ratio ${(pushRate / pipeRate).toFixed(4)}, ${pushFaults ? `${pushFaults} runs with lines missing` : "every line counted"}, no target`,
);

for (const line of [...figures, ...measuredOnly]) console.log(line);
const met = figures.filter((line) => line.endsWith(", met")).length;
console.log(`${met} met, ${figures.length - met} missed`);
