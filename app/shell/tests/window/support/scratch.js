// A throw-away folder tree per program run: HOME and the XDG folders live
// in it, so the program's profile and the installed tsd never touch the
// real user's files.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

export function makeScratch(label) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), `tessellor-window-${label}-`));
  const folder = (...parts) => {
    const full = path.join(root, ...parts);
    fs.mkdirSync(full, { recursive: true });
    return full;
  };
  const home = folder("home");
  const runtime = folder("runtime");
  fs.chmodSync(runtime, 0o700);
  return {
    root,
    home,
    dataHome: folder("home", ".local", "share"),
    environment: {
      HOME: home,
      XDG_DATA_HOME: path.join(home, ".local", "share"),
      XDG_CONFIG_HOME: folder("home", ".config"),
      XDG_CACHE_HOME: folder("home", ".cache"),
      XDG_STATE_HOME: folder("home", ".local", "state"),
      XDG_RUNTIME_DIR: runtime,
    },
    folder,
    file: (...parts) => path.join(root, ...parts),
    // The program's helper processes may still be writing as it ends.
    remove: () => fs.rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }),
  };
}

export function writeScript(file, body) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, `#!/bin/sh\n${body}\n`, { mode: 0o755 });
  return file;
}
