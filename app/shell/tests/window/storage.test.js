// The page's local storage lives in the program's profile under
// XDG_DATA_HOME and outlasts the program.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { makeScratch } from "./support/scratch.js";
import { windowFixture } from "./support/window_fixture.js";

const app = windowFixture("storage");
const KEY = "window-test";
const VALUE = "kept across runs: ünïcode ✓";

const read = (window) => window.script("return localStorage.getItem(arguments[0]);", KEY);

function filesUnder(folder) {
  if (!fs.existsSync(folder)) return [];
  return fs.readdirSync(folder, { recursive: true }).map((name) => path.join(folder, name));
}

test("what the page stores is still there when the program starts again", async (t) => {
  const scratch = makeScratch("storage");
  t.after(() => scratch.remove());

  const first = await app.open({ scratch });
  assert.equal(await read(first), null);
  await first.script("localStorage.setItem(arguments[0], arguments[1]);", KEY, VALUE);
  await first.close();

  const profile = path.join(scratch.dataHome, "tessellor");
  assert.ok(
    filesUnder(profile).some((file) => file.endsWith(".localstorage")),
    `local storage kept in the profile under ${profile}`,
  );

  const second = await app.open({ scratch });
  t.after(() => second.close());
  assert.equal(await read(second), VALUE);
});
