// Counts a flood's lines as the page receives them and checks each one: its
// place in the sequence, its length and its content. The clock starts when
// the check is set up and stops at the end line that follows the last.
// Evaluates to a function (count, size, done).
(function floodCheck(count, size, done) {
  const PREFIX = '{"jsonrpc":"2.0","id":0,"result":{"kind":"bench","seq":"';
  const PAD_KEY = '","pad":"';
  const SUFFIX = '"}}';
  const END = '{"jsonrpc":"2.0","id":0,"result":{"kind":"bench-end"}}';
  const SEQ_DIGITS = 10;
  const padLength = size - PREFIX.length - SEQ_DIGITS - PAD_KEY.length - SUFFIX.length;
  const pads = [];
  for (let i = 0; i < 26; i++) pads.push(String.fromCharCode(97 + i).repeat(padLength));

  const started = performance.now();
  let received = 0;
  let faults = 0;
  let firstFault = null;
  const fault = (what) => {
    faults++;
    if (firstFault === null) firstFault = what;
  };

  function onEvents(event) {
    const batch = event.detail;
    for (let i = 0; i < batch.length; i++) {
      const entry = batch[i];
      if (entry[0] !== "tsd-line") continue;
      const line = entry[1];
      if (line === END) return finish();
      if (!line.startsWith(PREFIX)) continue; // the page's own traffic
      const seq = Number(line.substring(PREFIX.length, PREFIX.length + SEQ_DIGITS));
      const padAt = PREFIX.length + SEQ_DIGITS + PAD_KEY.length;
      if (seq !== received) fault(`line ${received}: sequence number ${seq}`);
      else if (line.length !== size) fault(`line ${received}: ${line.length} bytes`);
      else if (line.substring(padAt, padAt + padLength) !== pads[seq % 26] || !line.endsWith(SUFFIX))
        fault(`line ${received}: content differs`);
      received++;
    }
  }

  function finish() {
    const elapsedMs = performance.now() - started;
    window.removeEventListener("tessellor:events", onEvents);
    if (received !== count) fault(`${received} of ${count} lines arrived`);
    done({ elapsedMs, received, faults, firstFault });
  }

  window.addEventListener("tessellor:events", onEvents);
})
