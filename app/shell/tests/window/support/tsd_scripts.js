// Scripts that play tsd (named through TSD) and record what they were
// asked to do, so a test can tell whether the shell started them.
import fs from "node:fs";
import { writeScript } from "./scratch.js";
import { settings } from "./settings.js";

// Notes each start in `runs`, then is the real tsd.
export function countingTsd(scratch) {
  const runs = scratch.file("tsd-runs");
  const script = writeScript(scratch.file("scripts", "counting-tsd"), `echo run >> '${runs}'\nexec '${settings.tsd}'`);
  return { script, runs: () => (fs.existsSync(runs) ? fs.readFileSync(runs, "utf8").split("\n").length - 1 : 0) };
}

// Fails the first start with `line` on its standard error and exit status
// 3; every later start is the real tsd. It lingers a moment before ending:
// the shell's two readers do not wait for each other, so an error line
// written at the very end may not have been kept yet when the output ends.
export function failingOnceTsd(scratch, line) {
  const failed = scratch.file("failed-once");
  return writeScript(
    scratch.file("scripts", "failing-once-tsd"),
    `if [ -e '${failed}' ]; then exec '${settings.tsd}'; fi\n: > '${failed}'\necho '${line}' >&2\nsleep 0.5\nexit 3`,
  );
}
