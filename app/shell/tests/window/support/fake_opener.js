// A fake xdg-open, found first on the program's PATH: the explorer.exe
// stand-in hands it the address, and it writes down the arguments it got,
// one file per call.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { writeScript } from "./scratch.js";

export function fakeOpener(scratch) {
  const folder = scratch.folder("opener");
  const calls = scratch.folder("opener-calls");
  writeScript(
    path.join(folder, "xdg-open"),
    `unfinished=$(mktemp '${calls}/.unfinished.XXXXXX')\nprintf '%s\\0' "$#" "$@" > "$unfinished"\nmv "$unfinished" "$unfinished.call"`,
  );
  return {
    folder,
    // The argument lists of the calls so far.
    calls: () =>
      fs
        .readdirSync(calls)
        .filter((name) => name.endsWith(".call"))
        .map((name) => {
          const [count, ...args] = fs.readFileSync(path.join(calls, name), "utf8").split("\0").slice(0, -1);
          assert.equal(args.length, Number(count), "xdg-open's arguments read back whole");
          return args;
        }),
  };
}
