// Debian's WebKitWebDriver on a free loopback port. The programs it launches
// inherit its environment, so it gets the X display and a scratch HOME.
import { freePort } from "./free_port.js";
import { startOwned, stopOwned } from "./owned_processes.js";

async function waitUntilListening(url, server, output) {
  const deadline = Date.now() + 10_000;
  while (Date.now() < deadline) {
    if (server.exitCode !== null) throw new Error(`WebKitWebDriver ended (${server.exitCode}):\n${output()}`);
    try {
      const response = await fetch(`${url}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`WebKitWebDriver did not answer at ${url}:\n${output()}`);
}

export async function startWebDriver(environment) {
  const port = await freePort();
  // A program that ends without quitting its session would otherwise leave
  // a stale session that refuses the next one.
  const server = startOwned("WebKitWebDriver", [`--port=${port}`, "--replace-on-new-session"], {
    env: environment,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let log = "";
  server.stdout.on("data", (chunk) => (log += chunk));
  server.stderr.on("data", (chunk) => (log += chunk));
  const url = `http://127.0.0.1:${port}`;
  await waitUntilListening(url, server, () => log);
  return { url, log: () => log, stop: () => stopOwned(server) };
}
