// Helper processes (the X server, the driver) belong to the test file that
// started them: they are stopped at its end, and killed even when the file
// ends on a crash, so no run leaves an X server or a driver behind.
import { spawn } from "node:child_process";
import { once } from "node:events";

const owned = new Set();

process.on("exit", () => {
  for (const child of owned) child.kill("SIGKILL");
});
for (const signal of ["SIGINT", "SIGTERM"]) {
  process.on(signal, () => process.exit(128 + (signal === "SIGINT" ? 2 : 15)));
}

export function startOwned(command, args, options = {}) {
  const child = spawn(command, args, options);
  owned.add(child);
  child.on("exit", () => owned.delete(child));
  return child;
}

export async function stopOwned(child, graceMs = 3000) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = once(child, "exit");
  child.kill("SIGTERM");
  const timer = setTimeout(() => child.kill("SIGKILL"), graceMs);
  await exited;
  clearTimeout(timer);
}
