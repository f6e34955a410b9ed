// The page's content security policy as the window enforces it: what the
// page may load and run, and that it reaches no address but the command
// channel.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import pngjs from "pngjs";
import { startRequestRecorder } from "./support/request_recorder.js";
import { windowFixture } from "./support/window_fixture.js";

const app = windowFixture("policy");
const POLICY =
  "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; connect-src ipc: http://ipc.localhost";

let window;
let recorder;
before(async () => {
  recorder = await startRequestRecorder();
  window = await app.open();
  await window.script(`
    window.__violations = [];
    document.addEventListener("securitypolicyviolation", (event) =>
      window.__violations.push({ directive: event.effectiveDirective, policy: event.originalPolicy }));`);
});
after(async () => {
  await window?.close();
  await recorder?.stop();
});

const violationsSince = async (count) => (await window.script("return window.__violations;")).slice(count);
const violationCount = async () => (await window.script("return window.__violations.length;"));

// Each runs in the page and settles with what the page could observe.
const refused = [
  {
    name: "an inline script",
    directive: /^script-src/,
    run: `const done = arguments[1];
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true;";
      document.body.append(script);
      done(window.__inlineRan === true ? "ran" : "did not run");`,
    outcome: "did not run",
  },
  {
    name: "eval",
    directive: /^script-src/,
    run: `const done = arguments[1];
      try { eval("1 + 1"); done("ran"); } catch (error) { done(error.name); }`,
    outcome: "EvalError",
  },
  {
    name: "a fetch to another address",
    directive: /^connect-src$/,
    run: `const [url, done] = arguments;
      fetch(url + "/fetch").then(() => done("loaded"), () => done("refused"));`,
    outcome: "refused",
  },
  {
    name: "an XMLHttpRequest to another address",
    directive: /^connect-src$/,
    run: `const [url, done] = arguments;
      const request = new XMLHttpRequest();
      request.onload = () => done("loaded");
      request.onerror = () => done("refused");
      try { request.open("GET", url + "/xhr"); request.send(); } catch { done("refused"); }`,
    outcome: "refused",
  },
  {
    name: "an image from another address",
    directive: /^img-src$/,
    run: `const [url, done] = arguments;
      const image = new Image();
      image.onload = () => done("loaded");
      image.onerror = () => done("refused");
      image.src = url + "/image.png";`,
    outcome: "refused",
  },
  {
    name: "a script from another address",
    directive: /^script-src/,
    run: `const [url, done] = arguments;
      const script = document.createElement("script");
      script.onload = () => done("loaded");
      script.onerror = () => done("refused");
      script.src = url + "/script.js";
      document.head.append(script);`,
    outcome: "refused",
  },
  {
    name: "a stylesheet from another address",
    directive: /^style-src/,
    run: `const [url, done] = arguments;
      const link = document.createElement("link");
      link.rel = "stylesheet";
      link.onload = () => done("loaded");
      link.onerror = () => done("refused");
      link.href = url + "/style.css";
      document.head.append(link);`,
    outcome: "refused",
  },
  {
    name: "a WebSocket to another address",
    directive: /^connect-src$/,
    run: `const [url, done] = arguments;
      try {
        const socket = new WebSocket(url.replace("http:", "ws:") + "/socket");
        socket.onopen = () => done("loaded");
        socket.onerror = () => done("refused");
      } catch { done("refused"); }`,
    outcome: "refused",
  },
];

for (const { name, directive, run, outcome } of refused) {
  test(`the policy refuses ${name}`, async () => {
    const before = await violationCount();
    assert.equal(await window.asyncScript(run, recorder.url), outcome);
    const reported = await window.waitFor("the violation report", async () => {
      const now = await violationsSince(before);
      return now.length > 0 ? now : false;
    }, 5000);
    assert.match(reported[0].directive, directive);
    assert.equal(reported[0].policy, POLICY, "the page runs under exactly the application's policy");
  });
}

test("no request of the page reached another address", () => {
  assert.deepEqual(recorder.seen(), []);
});

// A 3×2 PNG, so a decoded image has a size to show.
function dataImage() {
  const image = new pngjs.PNG({ width: 3, height: 2 });
  image.data.fill(200);
  return `data:image/png;base64,${pngjs.PNG.sync.write(image).toString("base64")}`;
}

const allowed = [
  {
    name: "an image from a data: URL shows",
    run: `const [source, done] = arguments;
      const image = new Image();
      image.onload = () => done([image.naturalWidth, image.naturalHeight]);
      image.onerror = () => done("refused");
      image.src = source;`,
    argument: dataImage(),
    outcome: [3, 2],
  },
  {
    name: "an inline style attribute applies",
    run: `const done = arguments[1];
      const element = document.createElement("p");
      element.setAttribute("style", "color: rgb(1, 2, 3)");
      document.body.append(element);
      done(getComputedStyle(element).color);`,
    outcome: "rgb(1, 2, 3)",
  },
  {
    name: "an inline style element applies",
    run: `const done = arguments[1];
      const style = document.createElement("style");
      style.textContent = "#window-test-styled { color: rgb(4, 5, 6); }";
      document.head.append(style);
      const element = document.createElement("p");
      element.id = "window-test-styled";
      document.body.append(element);
      done(getComputedStyle(element).color);`,
    outcome: "rgb(4, 5, 6)",
  },
  {
    name: "the page's own stylesheet applies",
    run: `const done = arguments[1];
      done(getComputedStyle(document.documentElement).backgroundColor);`,
    outcome: "rgb(14, 15, 13)",
  },
  {
    name: "the page's own fonts load",
    run: `const done = arguments[1];
      document.fonts.load("16px 'Archivo Variable'").then(
        (faces) => done(faces.some((face) => face.status === "loaded") ? "loaded" : "none"),
        (error) => done(String(error)),
      );`,
    outcome: "loaded",
  },
];

for (const { name, run, argument, outcome } of allowed) {
  test(`under the policy, ${name}`, async () => {
    const before = await violationCount();
    assert.deepEqual(await window.asyncScript(run, argument), outcome);
    assert.deepEqual(await violationsSince(before), []);
  });
}
