// What the suite runs and where it keeps what it makes, from the
// environment that the build's test entry sets.
import os from "node:os";
import path from "node:path";

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the window tests through ctest (label "window")`);
  return value;
}

export const settings = {
  get program() {
    return required("TESSELLOR_PROGRAM");
  },
  get binFolder() {
    return path.dirname(this.program);
  },
  // The real tsd, for scripts that play a tsd which fails first.
  get tsd() {
    return required("TESSELLOR_TEST_TSD");
  },
  get screenshotFolder() {
    return process.env.TESSELLOR_SCREENSHOT_DIR || path.join(os.tmpdir(), "tessellor-window-screenshots");
  },
};
