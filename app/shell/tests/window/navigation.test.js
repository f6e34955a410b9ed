// Open calls and the page's navigations: a call stays open while the page
// keeps its document (a new fragment, pushState, a frame of its own) and is
// answered when its command returns; when the page reloads, the new
// document is not left dead by a call the old one left open.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { after, test } from "node:test";
import { makeScratch, writeScript } from "./support/scratch.js";
import { shellProcess } from "./support/shell_process.js";
import { windowFixture } from "./support/window_fixture.js";

const READY = '{"jsonrpc":"2.0","method":"event","params":{"event":"ready","version":"test"}}';
// Larger than a pipe's buffer: the write blocks while tsd does not read.
const BIG_LINE = "y".repeat(1 << 20);

const app = windowFixture("navigation");

// A tsd that reads until a line "hold", notes that it holds, reads nothing
// more until the test releases it through a FIFO, and then reads and drops
// everything (its output stays open).
function holdingTsd(scratch) {
  const fifo = scratch.file("release");
  execFileSync("mkfifo", [fifo]);
  const holding = scratch.file("holding");
  const script = writeScript(
    scratch.file("scripts", "holding-tsd"),
    `printf '%s\\n' '${READY}'
while IFS= read -r line; do [ "$line" = hold ] && break; done
echo $$ > '${holding}.part'; mv '${holding}.part' '${holding}'
read _ < '${fifo}'
cat > /dev/null`,
  );
  return {
    script,
    // tsd's process id once it holds
    holding: () => fs.existsSync(holding) && Number(fs.readFileSync(holding, "utf8")),
    release: () => fs.promises.writeFile(fifo, "go\n"),
  };
}

// A thread of the shell in a write to tsd's standard input: the send is
// running (the line is too long for the pipe, so it stays there).
function writingToTsd(shell, tsd) {
  const pipe = fs.readlinkSync(`/proc/${tsd}/fd/0`);
  return fs.readdirSync(`/proc/${shell}/task`).some((task) => {
    try {
      const [call, fd] = fs.readFileSync(`/proc/${shell}/task/${task}/syscall`, "utf8").split(" ");
      return call === "1" && fs.readlinkSync(`/proc/${shell}/fd/${Number.parseInt(fd, 16)}`) === pipe;
    } catch {
      return false; // the thread or the descriptor went away meanwhile
    }
  });
}

const linkState = async (window) =>
  `${(await window.text("#link-status")).trim()} ${(await window.text("#exit-text")) ?? ""}`.trim();

// Opens a window whose tsd is held, and leaves a daemon_send blocked in
// its write; the page keeps the call's outcome in window.__held.
async function windowWithAHeldSend(label) {
  const scratch = makeScratch(label);
  const tsd = holdingTsd(scratch);
  // A test that fails before the release would leave tsd waiting on its
  // FIFO for good.
  after(() => {
    const held = tsd.holding();
    if (held) {
      try {
        process.kill(held);
      } catch {
        // released, and gone with its window
      }
    }
    scratch.remove();
  });
  const window = await app.open({ scratch, environment: { TSD: tsd.script } });
  await window.waitForStatus("ready");
  assert.deepEqual(await window.invoke("daemon_send", JSON.stringify({ line: "hold" })), { status: 200, body: "null" });
  const tsdProcess = await window.waitFor("tsd to hold", () => tsd.holding());

  await window.script(
    `window.__held = "open";
    fetch("ipc://localhost/daemon_send", { method: "POST", body: JSON.stringify({ line: arguments[0] }) }).then(
      async (response) => (window.__held = { status: response.status, body: await response.text() }),
      (error) => (window.__held = { error: String(error) }),
    );`,
    BIG_LINE,
  );
  const shell = shellProcess(scratch.home);
  await window.waitFor("the send to block in its write", () => writingToTsd(shell, tsdProcess));
  return { window, tsd };
}

test("an open call survives a new fragment, pushState and a frame, and answers when its command returns", async (t) => {
  const { window, tsd } = await windowWithAHeldSend("navigation-keeps");
  t.after(() => window.close());

  await window.asyncScript(`
    const done = arguments[0];
    window.addEventListener("hashchange", () => done(), { once: true });
    location.hash = "#x";`);
  await window.script(`history.pushState({}, "", "#pushed");`);
  await window.asyncScript(`
    const done = arguments[0];
    const frame = document.createElement("iframe");
    // A document of the page's own origin, loaded in a frame.
    frame.src = document.querySelector('link[rel="stylesheet"]').href;
    frame.onload = () => done();
    document.body.append(frame);`);
  // The frame's document loads in a frame of its own, not in place of the page.
  assert.equal(await window.script(`return location.hash;`), "#pushed");

  assert.equal(await window.script(`return window.__held;`), "open", "no answer before the command returns");
  assert.equal(await linkState(window), "ready");

  await tsd.release();
  const answer = await window.waitFor("the send's answer", () =>
    window.script(`return window.__held === "open" ? false : window.__held;`),
  );
  assert.deepEqual(answer, { status: 200, body: "null" });
  assert.equal(await linkState(window), "ready");
});

test("a reload with a call open leaves the new document alive and linked", async (t) => {
  const { window, tsd } = await windowWithAHeldSend("navigation-reload");
  t.after(() => window.close());

  await window.script(`window.__oldDocument = true; location.reload();`);
  // A script that reaches the old document as it unloads is refused; that
  // only means the new one is not there yet.
  await window.waitFor("the new document", () =>
    window
      .script(`return !window.__oldDocument && document.querySelector("#link-status") !== null;`)
      .catch((error) => {
        if (/before the unload event/.test(error.message)) return false;
        throw error;
      }),
  );
  // Its daemon_start waits for the held send; once that has written, the
  // start replaces the held tsd and the new document is linked.
  await tsd.release();
  await window.waitForStatus("ready", 30_000);
  assert.equal(JSON.parse((await window.invoke("open_url", `{"url": "http:"}`)).body), "only https links are opened");
});
