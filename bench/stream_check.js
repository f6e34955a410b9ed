// Checks a stream of tsd lines as the page receives them, without holding
// the stream: the count of lines, their bytes in UTF-8 and an FNV-1a 64
// digest over each line's bytes followed by a line feed, the same figures
// that `stream_peer expect` prints for a seeded stream. The check ends at
// tsd's exit, or at a line that `options.until` picks.
// Evaluates to a function (options, done); options: {until, skip, keep},
// done gets {lines, lineBytes, digest, elapsedMs, exit, kept}. The function
// carries LineDigest, for checkers that work out an expectation themselves.
(() => {
  const encoder = new TextEncoder();

  // 64-bit FNV-1a in two 32-bit halves: every step stays exact in a double.
  // The prime is 2^40 + 0x1b3, so h * prime = h * 0x1b3 + (h << 40).
  class LineDigest {
    constructor() {
      this.high = 0xcbf29ce4;
      this.low = 0x84222325;
      this.lines = 0;
      this.bytes = 0;
      this.buffer = new Uint8Array(1 << 16);
    }

    addByte(byte) {
      const low = (this.low ^ byte) >>> 0;
      const product = low * 0x1b3;
      const carry = Math.floor(product / 0x100000000);
      this.high = (this.high * 0x1b3 + carry + ((low << 8) >>> 0)) >>> 0;
      this.low = product >>> 0;
    }

    add(line) {
      // A UTF-8 character takes at most 3 bytes per UTF-16 unit.
      if (this.buffer.length < line.length * 3) this.buffer = new Uint8Array(line.length * 3);
      const { written } = encoder.encodeInto(line, this.buffer);
      const bytes = this.buffer;
      for (let i = 0; i < written; i++) this.addByte(bytes[i]);
      this.addByte(0x0a);
      this.lines++;
      this.bytes += written;
    }

    hex() {
      return this.high.toString(16).padStart(8, "0") + this.low.toString(16).padStart(8, "0");
    }
  }

  function streamCheck(options, done) {
    const { until = () => false, skip = () => false, keep = false } = options;
    const started = performance.now();
    const digest = new LineDigest();
    const kept = keep ? [] : null;

    function onEvents(event) {
      const batch = event.detail;
      for (let i = 0; i < batch.length; i++) {
        const [name, payload] = batch[i];
        if (name === "tsd-exit") return finish(payload);
        if (name !== "tsd-line") continue;
        if (until(payload)) return finish(null);
        if (skip(payload)) continue;
        digest.add(payload);
        if (kept !== null) kept.push(payload);
      }
    }

    function finish(exit) {
      window.removeEventListener("tessellor:events", onEvents);
      done({
        lines: digest.lines,
        lineBytes: digest.bytes,
        digest: digest.hex(),
        elapsedMs: performance.now() - started,
        exit,
        kept,
      });
    }

    window.addEventListener("tessellor:events", onEvents);
  }

  streamCheck.LineDigest = LineDigest;
  return streamCheck;
})()
