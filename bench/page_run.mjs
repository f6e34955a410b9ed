// Runs the shipped shell with the page probe preloaded until the script in
// the page has left its result; the result, parsed. The shell is ended,
// with its whole process group, either way.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { scratchEnvironment } from "./scratch_home.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// webExtensions: a folder of WebKit web extensions for the web process.
export async function runPageScript({ binFolder, home, tsd, script, out, timeoutMs, webExtensions }) {
  fs.rmSync(out, { force: true });
  const child = spawn(path.join(binFolder, "bench_launch"), [path.join(binFolder, "tessellor")], {
    env: {
      ...scratchEnvironment(home),
      PATH: `${binFolder}:/usr/bin:/bin`,
      TSD: tsd,
      BENCH_PRELOAD: path.join(binFolder, "libbench_page_probe.so"),
      BENCH_PAGE_SCRIPT: script,
      BENCH_PAGE_OUT: out,
      ...(webExtensions ? { BENCH_WEB_EXTENSIONS: webExtensions } : {}),
    },
    stdio: ["ignore", "ignore", "inherit"],
    detached: true, // its own process group, ended whole below
  });
  const exited = new Promise((resolve) => child.once("exit", resolve));
  try {
    const deadline = Date.now() + timeoutMs;
    while (!fs.existsSync(out)) {
      if (child.exitCode !== null || child.signalCode !== null)
        throw new Error("the shell ended before the page was done");
      if (Date.now() > deadline) throw new Error("the page was not done in time");
      await sleep(100);
    }
    return JSON.parse(fs.readFileSync(out, "utf8"));
  } finally {
    try {
      process.kill(-child.pid, "SIGTERM");
    } catch {
      // already gone
    }
    await exited;
  }
}
