// Start-up and memory of the shell against the floor window showing the
// same page (bench_floor_window: the page files from memory on the page's
// scheme, 1440x900, WebKitGTK's default settings). Both start through
// bench_launch with the start probe preloaded (no WebDriver: nothing else
// runs in either process). The shell runs with TSD unset and a HOME where an
// earlier run installed tsd, so its start includes the install check that
// finds the copy current. Memory is the proportional set size (PSS: shared
// pages counted once, split among their users) summed over the program and
// its WebKit processes.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { scratchEnvironment } from "./scratch_home.mjs";

// Memory is read once the program has been idle this long after its mark.
const SETTLE_MS = 2000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function readProbe(file) {
  try {
    return JSON.parse(fs.readFileSync(file, "utf8"));
  } catch {
    return null;
  }
}

function pssKbOf(pid) {
  try {
    return Number(/^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))?.[1] ?? 0);
  } catch {
    return 0; // ended meanwhile
  }
}

// The program and its WebKit helper processes (not tsd and its launchers).
export function windowPssKb(rootPid) {
  const parents = new Map();
  const names = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const close = stat.lastIndexOf(")");
      names.set(Number(entry), stat.slice(stat.indexOf("(") + 1, close));
      parents.set(Number(entry), Number(stat.slice(close + 2).split(" ")[1]));
    } catch {
      // ended meanwhile
    }
  }
  const isBelow = (pid) => {
    for (let at = parents.get(pid); at !== undefined && at > 1; at = parents.get(at)) {
      if (at === rootPid) return true;
    }
    return false;
  };
  let total = 0;
  for (const [pid, name] of names) {
    if (pid !== rootPid && !(name.startsWith("WebKit") && isBelow(pid))) continue;
    total += pssKbOf(pid);
  }
  return total;
}

// One start: milliseconds from the exec to the first contentful paint and
// to tsd's ready line run by the page (shell only), and memory (PSS).
async function startOnce({ binFolder, program, args, environment, probeFile, waitForReady }) {
  fs.rmSync(probeFile, { force: true });
  const child = spawn(path.join(binFolder, "bench_launch"), [program, ...args], {
    env: {
      ...environment,
      BENCH_PRELOAD: path.join(binFolder, "libbench_page_probe.so"),
      BENCH_PROBE_OUT: probeFile,
    },
    stdio: "ignore",
    detached: true, // its own process group, ended whole below
  });
  try {
    const deadline = Date.now() + 30_000;
    let probe = null;
    while (Date.now() < deadline) {
      probe = readProbe(probeFile);
      if (probe && probe.paint_ms > 0 && (!waitForReady || probe.ready_ms > 0)) break;
      await sleep(20);
    }
    if (!probe || probe.paint_ms <= 0 || (waitForReady && probe.ready_ms <= 0))
      throw new Error(`${path.basename(program)} reported no ${waitForReady ? "paint and ready" : "paint"}`);
    await sleep(SETTLE_MS);
    const start = probe.start_ns / 1e6;
    return {
      paintMs: probe.paint_ms - start,
      readyMs: waitForReady ? probe.ready_ms - start : null,
      pssMb: windowPssKb(child.pid) / 1024,
    };
  } finally {
    const ended = new Promise((resolve) => child.once("exit", resolve));
    try {
      process.kill(-child.pid, "SIGTERM");
    } catch {
      // already gone
    }
    await ended;
  }
}

export async function measureStart({ binFolder, scratch, pageFolder, repetitions }) {
  const shellHome = path.join(scratch, "start-shell-home");
  const floorHome = path.join(scratch, "start-floor-home");
  const shell = {
    binFolder,
    program: path.join(binFolder, "tessellor"),
    args: [],
    environment: { ...scratchEnvironment(shellHome), PATH: `${binFolder}:/usr/bin:/bin` },
    probeFile: path.join(scratch, "probe-shell.json"),
    waitForReady: true,
  };
  const floor = {
    binFolder,
    program: path.join(binFolder, "bench_floor_window"),
    args: [pageFolder],
    environment: { ...scratchEnvironment(floorHome), PATH: "/usr/bin:/bin" },
    probeFile: path.join(scratch, "probe-floor.json"),
    waitForReady: false,
  };
  // The earlier run that installs tsd, and a first start of each that
  // fills the system's caches; neither counts.
  await startOnce(shell);
  if (!fs.existsSync(path.join(shellHome, ".local/bin/tsd"))) throw new Error("the first run installed no tsd");
  await startOnce(floor);
  const shellRuns = [];
  const floorRuns = [];
  for (let i = 0; i < repetitions; i++) {
    shellRuns.push(await startOnce(shell));
    floorRuns.push(await startOnce(floor));
  }
  return { shell: shellRuns, floor: floorRuns };
}
