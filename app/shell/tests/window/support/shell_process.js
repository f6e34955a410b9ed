// The shell's own process behind a window, found by the program and the
// scratch HOME it runs with, and what it holds in memory.
import fs from "node:fs";
import { settings } from "./settings.js";

function environmentOf(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
  } catch {
    return []; // gone, or not ours to read
  }
}

function executableOf(pid) {
  try {
    return fs.readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return null;
  }
}

// The process id of the shell that runs with HOME set to `home`.
export function shellProcess(home) {
  const program = fs.realpathSync(settings.program);
  const found = fs
    .readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name))
    .filter((pid) => executableOf(pid) === program && environmentOf(pid).includes(`HOME=${home}`));
  if (found.length !== 1) throw new Error(`expected one shell with HOME=${home}, found ${found.length}`);
  return Number(found[0]);
}

// Processes of any program that run with HOME set to `home`: the shell,
// its WebKit helpers and the tsd it started all carry it.
export function processesWithHome(home) {
  return fs
    .readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name) && Number(name) !== process.pid)
    .filter((pid) => environmentOf(pid).includes(`HOME=${home}`))
    .map(Number);
}

// Resolves once nothing runs with HOME set to `home` any more; rejects if
// something still does after timeoutMs.
export async function processesGone(home, timeoutMs = 10_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const left = processesWithHome(home);
    if (left.length === 0) return;
    if (Date.now() > deadline) throw new Error(`processes ${left.join(", ")} still run with HOME=${home}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// Anonymous memory in bytes: what the process allocated itself, without
// the mapped files (libraries, fonts) that come and go with the page cache.
export function anonymousBytes(pid) {
  const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const kib = /^Anonymous:\s+(\d+) kB$/m.exec(rollup);
  if (!kib) throw new Error(`no Anonymous line in /proc/${pid}/smaps_rollup`);
  return Number(kib[1]) * 1024;
}
