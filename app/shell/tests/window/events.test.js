// tsd's lines on their way to the page through the real window: relaying
// them, every one arriving, leaves the shell's memory where it was, and a
// backlog's memory goes back once the page has caught up.
import assert from "node:assert/strict";
import { after, test } from "node:test";
import { makeScratch, writeScript } from "./support/scratch.js";
import { anonymousBytes, shellProcess } from "./support/shell_process.js";
import { windowFixture } from "./support/window_fixture.js";

const READY = '{"jsonrpc":"2.0","method":"event","params":{"event":"ready","version":"test"}}';
// About 100 bytes, a reply to no call of the page's: the page reads it and
// lets it go.
const LINE = `{"jsonrpc":"2.0","id":0,"result":{"kind":"flood","pad":"${"x".repeat(44)}"}}`;
const END = '{"jsonrpc":"2.0","id":0,"result":{"kind":"flood-end"}}';

const app = windowFixture("events");
const scratch = makeScratch("events");
after(() => scratch.remove());

// A tsd that answers "flood N" with N copies of LINE and then END.
const floodingTsd = writeScript(
  scratch.file("scripts", "flooding-tsd"),
  `printf '%s\\n' '${READY}'
while IFS= read -r line; do
  case $line in
    "flood "*) set -- $line; yes '${LINE}' | head -n "$2"; printf '%s\\n' '${END}' ;;
  esac
done`,
);

const pageWindow = () => app.shared({ scratch, environment: { TSD: floodingTsd } });

// Asks for `chunks` × `lines` lines, one chunk at a time so that no
// backlog builds up in the shell, and waits until the page has seen the
// last; how many arrived whole and in their place.
async function flood(window, chunks, lines) {
  return window.asyncScript(
    `const [chunks, lines, LINE, END, done] = arguments;
    let seen = 0, other = 0, asked = 0;
    const ask = () => {
      asked++;
      fetch("ipc://localhost/daemon_send", { method: "POST", body: JSON.stringify({ line: "flood " + lines }) });
    };
    const onEvents = (event) => {
      for (const [name, payload] of event.detail) {
        if (name !== "tsd-line") continue;
        if (payload === LINE) seen++;
        else if (payload !== END) other++;
        else if (asked < chunks) ask();
        else {
          window.removeEventListener("tessellor:events", onEvents);
          return done({ lines: seen, other });
        }
      }
    };
    window.addEventListener("tessellor:events", onEvents);
    ask();`,
    chunks,
    lines,
    LINE,
    END,
  );
}

test("relaying 150 MB of lines leaves the shell's memory where it was", async () => {
  const window = await pageWindow();
  await window.driver.manage().setTimeouts({ script: 110_000 });
  const shell = shellProcess(scratch.home);

  // The first flood lets the allocator and WebKit settle at their working size.
  assert.deepEqual(await flood(window, 5, 50_000), { lines: 250_000, other: 0 });
  const before = anonymousBytes(shell);
  for (let i = 0; i < 3; i++) assert.deepEqual(await flood(window, 10, 50_000), { lines: 500_000, other: 0 });
  const grown = anonymousBytes(shell) - before;

  const MiB = 1 << 20;
  assert.ok(grown < 64 * MiB, `the shell grew by ${(grown / MiB).toFixed(1)} MiB over 150 MB relayed`);
});

test("once the page has caught up with a backlog, the shell's memory is back where it was before", async (t) => {
  const own = makeScratch("events-backlog");
  const window = await app.open({ scratch: own, environment: { TSD: floodingTsd } });
  t.after(async () => {
    await window.close();
    own.remove();
  });
  await window.waitForStatus("ready");
  await window.driver.manage().setTimeouts({ script: 110_000 });
  const shell = shellProcess(own.home);
  const before = anonymousBytes(shell);

  // One flood asked at once: tsd writes far faster than the page reads, so
  // the shell holds as much as it lets wait for the page.
  assert.deepEqual(await flood(window, 1, 1_000_000), { lines: 1_000_000, other: 0 });
  const MiB = 1 << 20;
  let grown;
  await window.waitFor(
    "the shell's memory back within 2 MiB of where it was",
    async () => (grown = anonymousBytes(shell) - before) < 2 * MiB,
    10_000,
  ).catch(() => assert.fail(`the shell still holds ${(grown / MiB).toFixed(1)} MiB more than before the flood`));
  t.diagnostic(`the shell holds ${(grown / MiB).toFixed(2)} MiB more than before the flood`);
});
