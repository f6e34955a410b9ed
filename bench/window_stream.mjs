// Nothing lost through the real window: seeded streams that a stream peer
// writes as tsd must reach the page line for line, and lines the page sends
// must come back the same way. The shell runs as shipped, with the page
// probe preloaded; the page-side check (stream_check.js) counts and digests
// what arrives, and `stream_peer expect` says what must.
//
//   node window_stream.mjs <bin folder> <stream_peer> <scratch> <first seed> <seeds> <lines> <max line>
//
// Several seeds share a window: after the first stream the page starts tsd
// again for each. The first window also sends the first stream's lines back
// through an echoing peer. Progress goes to standard error; standard output
// gets the tally: "lines N", "bytes N", "starts N" and "failures N".
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { runPageScript } from "./page_run.mjs";

const SEEDS_PER_WINDOW = 10;
const WINDOW_MS = 60_000;
const RUN_MS = 60_000;

const here = path.dirname(fileURLToPath(import.meta.url));
const streamCheck = fs.readFileSync(path.join(here, "stream_check.js"), "utf8");
const [binFolder, streamPeer, scratch, firstSeed, seedCount, lineCount, maxLine] = process.argv.slice(2);
if (maxLine === undefined) {
  process.stderr.write(
    "usage: node window_stream.mjs <bin> <stream_peer> <scratch> <seed> <seeds> <lines> <max line>\n",
  );
  process.exit(2);
}

const log = (text) => process.stderr.write(`== ${text}\n`);

// tsd for these runs: the ready line first, so the probe hands the page its
// script, then whatever peer the page names in a "stream-go" line. Lines
// before it (the page's own health call) are dropped; `read` takes one byte
// at a time from a pipe, so what follows stays for the peer.
const READY = '{"jsonrpc":"2.0","method":"event","params":{"event":"ready","version":"2.0.0-alpha.1"}}';
function writeTsd(file) {
  fs.writeFileSync(
    file,
    `#!/bin/sh
printf '%s\\n' '${READY}'
while IFS= read -r line; do
  case $line in
    "stream-go "*) set -- $line; shift; exec '${streamPeer}' "$@" ;;
  esac
done
`,
    { mode: 0o755 },
  );
}

// runs: [[seed, lines, max line], ...]; echo: send the first run's lines
// back through an echoing peer. The result holds runs [{lines, lineBytes,
// digest, elapsedMs, exit}] and echo {sent, received}, or error.
function pageScript(runs, echo) {
  return `(async () => {
  const streamCheck = (${streamCheck});
  const runs = ${JSON.stringify(runs)};
  const results = [];
  let echoed = null;

  async function call(command, args) {
    const body = JSON.stringify(args);
    const response = await fetch("ipc://localhost/" + command, { method: "POST", body });
    const answer = await response.text();
    if (answer !== "null") throw new Error(command + " answered " + answer);
  }
  const send = (line) => call("daemon_send", { line });

  // The first tsd is up already: the probe runs this script on its ready.
  async function startAgain() {
    const ready = new Promise((resolve, reject) => {
      const onEvents = (event) => {
        for (const [name, payload] of event.detail) {
          if (name === "tsd-line" && payload.includes('"event":"ready"')) resolve();
          else if (name === "tsd-exit") reject(new Error("tsd ended before its ready line: " + payload));
          else continue;
          window.removeEventListener("tessellor:events", onEvents);
          return;
        }
      };
      window.addEventListener("tessellor:events", onEvents);
    });
    await call("daemon_start", {});
    await ready;
  }

  // Lines tsd never wrote: the page asks for its health on each ready.
  const isPageCall = (line) =>
    line.startsWith('{"jsonrpc":"2.0","id":') && line.includes('"method":"health"');

  try {
    let keptLines = null;
    for (let i = 0; i < runs.length; i++) {
      if (i > 0) await startAgain();
      const checked = new Promise((resolve) => streamCheck({ keep: ${echo} && i === 0 }, resolve));
      await send("stream-go write " + runs[i].join(" "));
      const result = await checked;
      if (result.kept !== null) keptLines = result.kept;
      delete result.kept;
      results.push(result);
    }
    if (${echo}) {
      await startAgain();
      const END = "stream-end";
      const checked = new Promise((resolve) =>
        streamCheck({ until: (line) => line === END, skip: isPageCall }, resolve));
      await send("stream-go echo");
      // Each line goes out with a line feed; the reader takes it off and
      // one carriage return before it.
      const sent = new streamCheck.LineDigest();
      const started = performance.now();
      for (const line of keptLines) {
        await send(line);
        sent.add(line.endsWith("\\r") ? line.slice(0, -1) : line);
      }
      await send(END);
      const received = await checked;
      echoed = {
        sent: { lines: sent.lines, lineBytes: sent.bytes, digest: sent.hex() },
        received: { lines: received.lines, lineBytes: received.lineBytes, digest: received.digest },
        exit: received.exit,
        elapsedMs: performance.now() - started,
      };
    }
    window.__benchResult = JSON.stringify({ runs: results, echo: echoed });
  } catch (error) {
    window.__benchResult = JSON.stringify({ runs: results, echo: echoed, error: String(error) });
  }
})();`;
}

// Runs one window to its end; the page's result, or throws.
async function runWindow({ index, runs, echo, tsd, home }) {
  const script = path.join(scratch, `window-${index}-script.js`);
  fs.writeFileSync(script, pageScript(runs, echo));
  return runPageScript({
    binFolder,
    home,
    tsd,
    script,
    out: path.join(scratch, `window-${index}-result.json`),
    timeoutMs: WINDOW_MS + RUN_MS * (runs.length + (echo ? 1 : 0)),
  });
}

const differs = (got, want) =>
  ["lines", "lineBytes", "digest"]
    .filter((key) => got[key] !== want[key])
    .map((key) => `${key} ${got[key]}, expected ${want[key]}`)
    .join("; ");

fs.mkdirSync(scratch, { recursive: true });
const tsd = path.join(scratch, "tsd");
writeTsd(tsd);
const home = path.join(scratch, "home");
const tally = { lines: 0, bytes: 0, starts: 0 };
let failures = 0;
const fail = (text) => {
  failures++;
  process.stderr.write(`window stream: ${text}\n`);
};

const seeds = Array.from({ length: Number(seedCount) }, (_, i) => BigInt(firstSeed) + BigInt(i));
for (let from = 0; from < seeds.length; from += SEEDS_PER_WINDOW) {
  const runs = seeds.slice(from, from + SEEDS_PER_WINDOW).map((seed) => [String(seed), lineCount, maxLine]);
  const expected = runs.map((run) =>
    JSON.parse(execFileSync(streamPeer, ["expect", ...run], { encoding: "utf8" })),
  );
  const echo = from === 0;
  const index = from / SEEDS_PER_WINDOW;
  const started = Date.now();
  let result;
  try {
    result = await runWindow({ index, runs, echo, tsd, home });
  } catch (error) {
    fail(`window ${index} (seeds ${runs[0][0]}…): ${error.message}`);
    continue;
  }
  let lines = 0;
  let bytes = 0;
  result.runs.forEach((got, i) => {
    const want = expected[i];
    const seed = runs[i][0];
    const problem = differs(got, want) || (got.exit === "tsd stopped" ? "" : `tsd-exit "${got.exit}"`);
    if (problem) fail(`seed ${seed}: ${problem}`);
    lines += want.lines;
    bytes += want.bytes;
    tally.starts++;
  });
  if (result.echo) {
    const { sent, received } = result.echo;
    const exit = result.echo.exit === null ? "" : `tsd-exit "${result.echo.exit}"`;
    const problem = differs(received, sent) || exit;
    if (problem) fail(`echo of seed ${runs[0][0]}: ${problem}`);
    lines += sent.lines;
    bytes += sent.lineBytes + sent.lines; // each went out with its line feed
    tally.starts++;
  }
  if (result.error) fail(`window ${index}: the page's script failed: ${result.error}`);
  tally.lines += lines;
  tally.bytes += bytes;
  log(
    `window ${index}: ${result.runs.length} seeds from ${runs[0][0]}${result.echo ? " and the echo" : ""}, ` +
      `${lines} lines, ${(bytes / 1e6).toFixed(1)} MB in ${((Date.now() - started) / 1000).toFixed(1)} s`,
  );
}

console.log(`lines ${tally.lines}`);
console.log(`bytes ${tally.bytes}`);
console.log(`starts ${tally.starts}`);
console.log(`failures ${failures}`);
