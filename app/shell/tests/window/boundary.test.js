// The page's boundary: only the application's own page may call commands,
// and the window never leaves the application's origin or opens another.
import assert from "node:assert/strict";
import { after, test } from "node:test";
import { fakeOpener } from "./support/fake_opener.js";
import { startRequestRecorder } from "./support/request_recorder.js";
import { makeScratch } from "./support/scratch.js";
import { countingTsd } from "./support/tsd_scripts.js";
import { windowFixture } from "./support/window_fixture.js";

const PAGE = "tessellor://localhost/index.html";
const app = windowFixture("boundary");
const scratch = makeScratch("boundary");
const tsd = countingTsd(scratch);
const opener = fakeOpener(scratch);
const recorder = await startRequestRecorder();
after(async () => {
  await recorder.stop();
  scratch.remove();
});

const pageWindow = () => app.shared({ scratch, environment: { TSD: tsd.script }, pathFirst: [opener.folder] });

const settle = () => new Promise((resolve) => setTimeout(resolve, 750));

test("a sandboxed frame of the page cannot call commands", async () => {
  const window = await pageWindow();
  await window.asyncScript(`
    const done = arguments[0];
    const frame = document.createElement("iframe");
    frame.id = "window-test-frame";
    frame.sandbox = "allow-scripts";
    // A document of the page's own origin, but in a sandbox: its origin is opaque.
    frame.src = document.querySelector('link[rel="stylesheet"]').href;
    frame.onload = () => done();
    document.body.append(frame);`);
  await window.driver.switchTo().frame(await window.driver.findElement({ css: "#window-test-frame" }));
  try {
    assert.equal(await window.script("return self.origin;"), "null");
    for (const [command, body] of [
      ["daemon_start", "{}"],
      ["open_url", JSON.stringify({ url: "https://example.com/from-a-frame" })],
    ]) {
      const reply = await window.invoke(command, body);
      assert.ok(reply.error !== undefined || reply.status !== 200, `${command} from the frame: ${JSON.stringify(reply)}`);
    }
  } finally {
    await window.driver.switchTo().defaultContent();
  }
  await settle();
  assert.equal(tsd.runs(), 1, "only the page's own start ran tsd");
  assert.deepEqual(opener.calls(), []);
  // The page itself still can.
  assert.equal(JSON.parse((await window.invoke("open_url", `{"url": "http:"}`)).body), "only https links are opened");
});

const awayAddresses = (server) => [
  "https://example.com/",
  `${server}/navigated`,
  "about:blank",
  "about:srcdoc",
  "data:text/html,<p>away</p>",
  "file:///etc/hostname",
];

for (const address of awayAddresses("SERVER")) {
  test(`the page cannot navigate the window to ${address.replace("SERVER", "a loopback server")}`, async () => {
    const window = await pageWindow();
    const target = address.replace("SERVER", recorder.url);
    const token = `stay-${Math.random()}`;
    await window.script(`window.__windowTestToken = arguments[0]; location.href = arguments[1];`, token, target);
    await settle();
    assert.equal(await window.driver.getCurrentUrl(), PAGE);
    assert.equal(await window.script("return window.__windowTestToken;"), token, "the same document lives on");
    assert.equal((await window.text("#link-status")).trim(), "ready");
    assert.equal(JSON.parse((await window.invoke("open_url", `{"url": "http:"}`)).body), "only https links are opened");
    assert.deepEqual(recorder.seen(), []);
  });
}

for (const address of ["SERVER", "https://example.com/", "about:blank", undefined]) {
  const shown = address === undefined ? "no address" : address.replace("SERVER", "a loopback server");
  test(`the page cannot open another window with ${shown}`, async () => {
    const window = await pageWindow();
    const target = address?.replace("SERVER", `${recorder.url}/opened`);
    const opened = await window.script(`return window.open(...arguments) === null;`, ...(target ? [target] : []));
    await settle();
    assert.deepEqual(await window.driver.getAllWindowHandles(), [await window.driver.getWindowHandle()]);
    assert.equal(await window.driver.getCurrentUrl(), PAGE);
    assert.deepEqual(recorder.seen(), []);
    assert.equal(opened, true, "window.open gives null");
  });
}
