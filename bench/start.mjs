// Start-up and memory of the shell against MiniBrowser showing the same
// page. Both start through bench_launch with the start probe preloaded (no
// WebDriver: nothing else runs in either process). The shell runs with TSD
// unset and a HOME where an earlier run installed tsd, so its start includes
// the install check that finds the copy current. MiniBrowser gets the same
// built page from a loopback HTTP server.
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { scratchEnvironment } from "./scratch_home.mjs";

const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
// Memory is read once the program has been idle this long after its mark.
const SETTLE_MS = 2000;

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2" };

function servePage(folder) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname);
    const file = path.join(folder, name === "/" ? "index.html" : name);
    if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.statusCode = 404;
      return response.end();
    }
    response.setHeader("Content-Type", TYPES[path.extname(file)] ?? "application/octet-stream");
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () =>
      resolve({ url: `http://127.0.0.1:${server.address().port}/index.html`, server }),
    ),
  );
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function readProbe(file) {
  try {
    return JSON.parse(fs.readFileSync(file, "utf8"));
  } catch {
    return null;
  }
}

// The program and its WebKit helper processes (not tsd and its launchers).
function residentKb(rootPid) {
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
    const status = fs.readFileSync(`/proc/${pid}/status`, "utf8");
    total += Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0);
  }
  return total;
}

// One start: milliseconds from the exec to the first contentful paint and
// to tsd's ready line run by the page (shell only), and resident memory.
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
      residentMb: residentKb(child.pid) / 1024,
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
  const page = await servePage(pageFolder);
  const shellHome = path.join(scratch, "start-shell-home");
  const browserHome = path.join(scratch, "start-minibrowser-home");
  const shell = {
    binFolder,
    program: path.join(binFolder, "tessellor"),
    args: [],
    environment: { ...scratchEnvironment(shellHome), PATH: `${binFolder}:/usr/bin:/bin` },
    probeFile: path.join(scratch, "probe-shell.json"),
    waitForReady: true,
  };
  const browser = {
    binFolder,
    program: MINIBROWSER,
    args: [page.url],
    environment: { ...scratchEnvironment(browserHome), PATH: "/usr/bin:/bin" },
    probeFile: path.join(scratch, "probe-minibrowser.json"),
    waitForReady: false,
  };
  try {
    // The earlier run that installs tsd, and a first start of each that
    // fills the system's caches; neither counts.
    await startOnce(shell);
    if (!fs.existsSync(path.join(shellHome, ".local/bin/tsd")))
      throw new Error("the first run installed no tsd");
    await startOnce(browser);
    const shellRuns = [];
    const browserRuns = [];
    for (let i = 0; i < repetitions; i++) {
      shellRuns.push(await startOnce(shell));
      browserRuns.push(await startOnce(browser));
    }
    return { shell: shellRuns, minibrowser: browserRuns };
  } finally {
    page.server.close();
  }
}
