// The road from the page to tsd and back, in the real window, driven from
// inside the page by the page probe (see page_probe.cpp); the page's clock
// and memory readings come from bench/web_clock.cpp, loaded into the web
// process.
//
// measureLatency: the real tsd (a request it answers at once with an
// error: an unknown method) against the channel's own floor, sequential
// samples alternating, in rounds.
// measureFloods: with bench_tsd, floods of numbered lines checked page-side
// while a 10 ms timer chain notes how late each turn runs; the window's
// memory before and after relaying a large flood; and lines pushed from the
// page to tsd through daemon_send one at a time, as the page's own queue
// sends them.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { runPageScript } from "./page_run.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const floodCheck = fs.readFileSync(path.join(here, "flood_check.js"), "utf8");

const COMMON = `
  if (typeof __benchNowUs !== "function") throw new Error("the page has no bench clock (web_clock.cpp)");
  const nowMs = () => __benchNowUs() / 1000;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  // What the page's own invoke does for daemon_send: one POST, its text.
  async function send(line) {
    const response = await fetch("ipc://localhost/daemon_send", { method: "POST", body: JSON.stringify({ line }) });
    const answer = await response.text();
    if (answer !== "null") throw new Error("daemon_send answered " + answer);
  }

  // Resolves with the first tsd line that holds marker.
  function lineWith(marker) {
    return new Promise((resolve) => {
      const onEvents = (event) => {
        for (const [name, payload] of event.detail) {
          if (name === "tsd-line" && payload.includes(marker)) {
            window.removeEventListener("tessellor:events", onEvents);
            return resolve(payload);
          }
        }
      };
      window.addEventListener("tessellor:events", onEvents);
    });
  }
`;

const LATENCY = `
  let waitingFor = null, replied = null;
  window.addEventListener("tessellor:events", (event) => {
    if (waitingFor === null) return;
    for (const [name, payload] of event.detail) {
      if (name === "tsd-line" && payload.includes(waitingFor)) {
        const at = nowMs();
        waitingFor = null;
        replied(at);
        return;
      }
    }
  });

  // A bare call that the channel rejects at once: no command runs.
  async function floor() {
    const start = nowMs();
    await fetch("ipc://localhost/bench_floor", { method: "POST", body: "{}" }).then((r) => r.text());
    return nowMs() - start;
  }

  // daemon_send with a request tsd answers at once; done when tsd's reply
  // reaches the listener.
  async function road(id) {
    const line = JSON.stringify({ jsonrpc: "2.0", id, method: "bench.unknown", params: null });
    waitingFor = '"id":' + id + ",";
    const reply = new Promise((resolve) => (replied = resolve));
    const start = nowMs();
    const sent = send(line);
    const at = await reply;
    await sent;
    return at - start;
  }

  async function measureLatency(rounds, samples) {
    for (let i = 0; i < 200; i++) {
      await floor();
      await road(1e9 + i);
    }
    const result = [];
    for (let r = 0; r < rounds; r++) {
      const floors = [], roads = [];
      for (let i = 0; i < samples; i++) {
        floors.push(await floor());
        roads.push(await road(2e9 + r * samples + i));
      }
      result.push({ floors, roads });
    }
    return result;
  }`;

const FLOODS = `
  // Every 10 ms the chain asks to run again; the longest it ran late.
  function timerChain() {
    let wanted = nowMs() + 10, longest = 0, stopped = false;
    const turn = () => {
      if (stopped) return;
      const now = nowMs();
      longest = Math.max(longest, now - wanted);
      wanted = now + 10;
      setTimeout(turn, 10);
    };
    setTimeout(turn, 10);
    return () => ((stopped = true), longest);
  }

  function flood(count, size) {
    return new Promise((resolve) => {
      (${floodCheck})(count, size, resolve);
      const line = JSON.stringify({ jsonrpc: "2.0", id: 3e9, method: "bench.flood", params: { count, size } });
      send(line);
    });
  }

  async function floodWatched(count, size) {
    const stop = timerChain();
    const result = await flood(count, size);
    result.longestLateMs = stop();
    return result;
  }

  // The window's memory once it has been idle a while, before and after a
  // flood that the page has fully received.
  async function memoryAround(count, size, settleMs) {
    await sleep(settleMs);
    const beforeKb = __benchPssKb();
    const relayed = await flood(count, size);
    await sleep(settleMs);
    const afterKb = __benchPssKb();
    return { beforeKb, afterKb, relayed };
  }

  let tallies = 0;
  async function tally() {
    const id = 4e9 + tallies++;
    const reply = lineWith('"id":' + id + ",");
    await send(JSON.stringify({ jsonrpc: "2.0", id, method: "bench.tally", params: null }));
    return JSON.parse(await reply).result;
  }

  // Lines to tsd through daemon_send, one in flight at a time; bench_tsd
  // counts what it read, the closing tally included.
  async function push(count, line) {
    await tally();
    const start = nowMs();
    for (let i = 0; i < count; i++) await send(line);
    const counted = await tally();
    const elapsedMs = nowMs() - start;
    return { elapsedMs, sent: count, lines: counted.lines - 1 };
  }`;

// A script that runs body (an async function of plan) and leaves its value,
// or the error, in window.__benchResult.
function pageScript(parts, body, plan) {
  return `(async () => {
  ${parts.join("\n")}
  const plan = ${JSON.stringify(plan)};
  window.__benchResult = JSON.stringify(await (${body})(plan));
})().catch((error) => { window.__benchResult = JSON.stringify({ error: String(error) }); });`;
}

async function runInWindow({ binFolder, scratch, name, tsd, script, timeoutMs }) {
  const file = path.join(scratch, `${name}-script.js`);
  fs.writeFileSync(file, script);
  const result = await runPageScript({
    binFolder,
    home: path.join(scratch, `${name}-home`),
    tsd,
    script: file,
    out: path.join(scratch, `${name}-result.json`),
    webExtensions: path.join(binFolder, "web-extensions"),
    timeoutMs,
  });
  if (result.error) throw new Error(`the page's script failed: ${result.error}`);
  return result;
}

// [{floors, roads}] per round, in milliseconds.
export function measureLatency({ binFolder, tsd, scratch, rounds, samples, timeoutMs }) {
  const script = pageScript([COMMON, LATENCY], "(plan) => measureLatency(plan.rounds, plan.samples)", {
    rounds,
    samples,
  });
  return runInWindow({ binFolder, scratch, name: "latency", tsd, script, timeoutMs });
}

// The window's memory (PSS, KiB) before and after relaying count lines of
// size bytes: {beforeKb, afterKb, relayed}.
export function measureMemory({ binFolder, scratch, count, size, settleMs, timeoutMs }) {
  const body = "(plan) => memoryAround(plan.count, plan.size, plan.settleMs)";
  const script = pageScript([COMMON, FLOODS], body, { count, size, settleMs });
  return runInWindow({ binFolder, scratch, name: "memory", tsd: path.join(binFolder, "bench_tsd"), script, timeoutMs });
}

// floods: [[count, size], ...]; each flood's {elapsedMs, received, faults,
// firstFault, longestLateMs}.
export function measureFloods({ binFolder, scratch, floods, timeoutMs }) {
  const body = `async (plan) => {
    const results = [];
    for (const [count, size] of plan.floods) results.push(await floodWatched(count, size));
    return results;
  }`;
  const script = pageScript([COMMON, FLOODS], body, { floods });
  return runInWindow({ binFolder, scratch, name: "floods", tsd: path.join(binFolder, "bench_tsd"), script, timeoutMs });
}

// Lines pushed to tsd: [{elapsedMs, sent, lines}] (lines: what tsd counted).
export function measurePush({ binFolder, scratch, count, line, repetitions, timeoutMs }) {
  const body = `async (plan) => {
    const results = [];
    for (let i = 0; i < plan.repetitions; i++) results.push(await push(plan.count, plan.line));
    return results;
  }`;
  const script = pageScript([COMMON, FLOODS], body, { count, line, repetitions });
  return runInWindow({ binFolder, scratch, name: "push", tsd: path.join(binFolder, "bench_tsd"), script, timeoutMs });
}
