// The page's commands over the real channel: the framework's rejections,
// and open_url handing links to explorer.exe (the stand-in, then a fake
// xdg-open that writes down what it got).
import assert from "node:assert/strict";
import { after, test } from "node:test";
import { fakeOpener } from "./support/fake_opener.js";
import { makeScratch } from "./support/scratch.js";
import { countingTsd } from "./support/tsd_scripts.js";
import { windowFixture } from "./support/window_fixture.js";

const app = windowFixture("commands");
const scratch = makeScratch("commands");
const tsd = countingTsd(scratch);
const opener = fakeOpener(scratch);
after(() => scratch.remove());

const pageWindow = () => app.shared({ scratch, environment: { TSD: tsd.script }, pathFirst: [opener.folder] });

// What the page's invoke() would reject with: the JSON text of the body.
async function rejection(command, body) {
  const reply = await (await pageWindow()).invoke(command, body);
  assert.equal(reply.error, undefined, "the channel answered");
  assert.notEqual(reply.status, 200, `rejected, not answered with ${reply.body}`);
  return JSON.parse(reply.body);
}

const notFound = (name) => `command ${name} not found`;
const invalid = (key, command) => `invalid args \`${key}\` for command \`${command}\`: expected a string under that key`;

const rejected = [
  { command: "no_such_command", body: "{}", text: notFound("no_such_command") },
  { command: "Daemon_start", body: "{}", text: notFound("Daemon_start") },
  { command: "daemon_starts", body: "{}", text: notFound("daemon_starts") },
  { command: "daemon", body: "{}", text: notFound("daemon") },
  { command: "no_such_command", body: "{", text: notFound("no_such_command") },
  { command: "daemon_send", body: `{"line": 5}`, text: invalid("line", "daemon_send") },
  { command: "daemon_send", body: `{"line": null}`, text: invalid("line", "daemon_send") },
  { command: "daemon_send", body: `{"Line": "x"}`, text: invalid("line", "daemon_send") },
  { command: "daemon_send", body: `["x"]`, text: invalid("line", "daemon_send") },
  { command: "daemon_send", body: "{", text: invalid("line", "daemon_send") },
  { command: "open_url", body: `{"url": 5}`, text: invalid("url", "open_url") },
  { command: "open_url", body: `{}`, text: invalid("url", "open_url") },
];

for (const { command, body, text } of rejected) {
  test(`${command} with ${body} is rejected with the framework's text`, async () => {
    assert.equal(await rejection(command, body), text);
  });
}

const accepted = [
  'https://example.com/a b?c="d"',
  "https://",
  "https://-x --y",
  "https://--help",
  'https://x\\"y\\',
  "https://a\tb",
  "https://例え.jp/ü",
];

for (const url of accepted) {
  test(`open_url hands ${JSON.stringify(url)} to the opener as one argument`, async () => {
    const reply = await (await pageWindow()).invoke("open_url", JSON.stringify({ url }));
    assert.deepEqual(reply, { status: 200, body: "null" });
    await (await pageWindow()).waitFor(`the opener to get ${JSON.stringify(url)}`, () =>
      opener.calls().some((args) => args.length === 1 && args[0] === url),
    );
  });
}

const refusedLinks = [
  { url: "http://example.com/", text: "only https links are opened" },
  { url: "HTTPS://example.com/", text: "only https links are opened" },
  { url: " https://example.com/", text: "only https links are opened" },
  { url: "", text: "only https links are opened" },
  { url: "https:/", text: "only https links are opened" },
  { url: "mailto:someone@example.com", text: "only https links are opened" },
  { url: "file:///etc/passwd", text: "only https links are opened" },
  { url: "https://a\u0000b", text: "couldn't open the link: nul byte found in provided data" },
];

for (const { url, text } of refusedLinks) {
  test(`open_url refuses ${JSON.stringify(url)}`, async () => {
    assert.equal(await rejection("open_url", JSON.stringify({ url })), text);
  });
}

test("refused calls start nothing: no tsd and no opener call of their own", async () => {
  const window = await pageWindow();
  for (const { command, body } of rejected) await rejection(command, body);
  for (const { url } of refusedLinks) await rejection("open_url", JSON.stringify({ url }));
  // Spawning comes before the answer, so a refused call that had started
  // the opener would have done so before this link was sent: once this
  // link has arrived, so would theirs.
  const marker = `https://example.com/after-the-refused-calls/${Date.now()}`;
  assert.deepEqual(await window.invoke("open_url", JSON.stringify({ url: marker })), { status: 200, body: "null" });
  await window.waitFor("the opener to get the marker link", () => opener.calls().some(([url]) => url === marker));

  const refusedUrls = new Set(refusedLinks.map(({ url }) => url));
  assert.deepEqual(opener.calls().filter(([url]) => refusedUrls.has(url)), []);
  assert.equal(opener.calls().filter(([url]) => url === marker).length, 1, "one opener call per accepted link");
  assert.equal(tsd.runs(), 1, "only the page's own start ran tsd");
});
