// An X server of the test file's own. Xvfb picks a free display and writes
// its number to the descriptor given by -displayfd.
import { startOwned, stopOwned } from "./owned_processes.js";

export async function startXvfb() {
  const server = startOwned(
    "Xvfb",
    ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
    { stdio: ["ignore", "ignore", "pipe", "pipe"] },
  );
  let errors = "";
  server.stderr.on("data", (chunk) => (errors += chunk));
  const display = await new Promise((resolve, reject) => {
    let number = "";
    server.stdio[3].on("data", (chunk) => {
      number += chunk;
      if (number.includes("\n")) resolve(`:${number.trim()}`);
    });
    server.on("exit", (code) => reject(new Error(`Xvfb ended (${code}) before naming a display:\n${errors}`)));
  });
  return { display, stop: () => stopOwned(server) };
}
