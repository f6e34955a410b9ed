// The environment of a program run in a throw-away HOME: its profile, caches
// and any installed tsd stay there, never in the real user's folders.
import fs from "node:fs";
import path from "node:path";

export function scratchEnvironment(home) {
  fs.mkdirSync(path.join(home, "runtime"), { recursive: true, mode: 0o700 });
  const environment = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, ".local/share"),
    XDG_CONFIG_HOME: path.join(home, ".config"),
    XDG_CACHE_HOME: path.join(home, ".cache"),
    XDG_STATE_HOME: path.join(home, ".local/state"),
    XDG_RUNTIME_DIR: path.join(home, "runtime"),
    GDK_BACKEND: "x11",
  };
  delete environment.WAYLAND_DISPLAY;
  delete environment.TSD;
  return environment;
}
