// The page's link to tsd: JSON-RPC 2.0 requests out through daemon_send,
// replies and events back as tsd-line events, one JSON text per line.

import { batch, createSignal, untrack } from "solid-js";
import { errorText } from "./error-text";
import { listen } from "./ipc/event";
import { invoke } from "./ipc/invoke";

export type LinkStatus = "connecting" | "ready" | "down";

export class CallError extends Error {
  readonly kind: string;

  constructor(kind: string, message: string) {
    super(message);
    this.name = "CallError";
    this.kind = kind;
  }
}

export type DaemonEvent = { event: string; [field: string]: unknown };
type EventHandler = (params: DaemonEvent) => void;

type Waiting = {
  kind: string;
  resolve: (result: never) => void;
  reject: (err: CallError) => void;
};

const [linkStatus, setLinkStatus] = createSignal<LinkStatus>("connecting");
const [linkError, setLinkError] = createSignal("");
export { linkError, linkStatus };

// A plain copy of the status for callDaemon: reading the signal there
// would make any effect that calls tsd re-run on every status change.
let down = false;

function setStatus(status: LinkStatus, error = ""): void {
  down = status === "down";
  batch(() => {
    setLinkError(error);
    setLinkStatus(status);
  });
}

// Calls sent (or queued) and not yet answered, by id.
const waiting = new Map<number, Waiting>();
// Lines not yet handed to the shell. The shell runs commands on parallel
// workers, so only one daemon_send is in flight at a time to keep the
// order; the queue also holds lines back while daemon_start runs.
let outbox: { id: number; line: string }[] = [];
let sending = false;
let starting: Promise<void> | null = null;
let nextId = 1;
let listening = false;
const eventHandlers = new Set<EventHandler>();

function settle(id: number): Waiting | undefined {
  const call = waiting.get(id);
  if (call !== undefined) waiting.delete(id);
  return call;
}

function failAll(err: CallError): void {
  const calls = [...waiting.values()];
  waiting.clear();
  outbox = [];
  for (const call of calls) call.reject(err);
}

async function drain(): Promise<void> {
  if (sending) return;
  sending = true;
  while (starting === null && outbox.length > 0) {
    const { id, line } = outbox.shift()!;
    // A tsd-exit may have failed this call while it waited.
    if (!waiting.has(id)) continue;
    try {
      await invoke<null>("daemon_send", { line });
    } catch (err) {
      settle(id)?.reject(new CallError("io", errorText(err)));
    }
  }
  sending = false;
}

function onReply(id: number, message: Record<string, unknown>): void {
  const call = settle(id);
  if (call === undefined) return;
  const error = message.error as
    | { message?: unknown; data?: { kind?: unknown } | null }
    | undefined;
  if (error != null) {
    const kind = typeof error.data?.kind === "string" ? error.data.kind : "unknown";
    call.reject(new CallError(kind, String(error.message ?? "tsd gave no message")));
    return;
  }
  const result = message.result as { kind?: unknown } | null | undefined;
  const actual = result?.kind;
  if (actual === call.kind) call.resolve(result as never);
  else call.reject(new CallError("protocol", `expected ${call.kind}, got ${String(actual ?? "nothing")}`));
}

function onEvent(params: DaemonEvent): void {
  if (params.event === "ready") setStatus("ready");
  for (const handler of eventHandlers) {
    try {
      handler(params);
    } catch (err) {
      console.error(err);
    }
  }
}

function onLine(payload: unknown): void {
  if (typeof payload !== "string") return;
  let message: unknown;
  try {
    message = JSON.parse(payload);
  } catch {
    console.warn("tsd wrote a line that is not JSON:", payload);
    return;
  }
  if (message === null || typeof message !== "object" || Array.isArray(message)) {
    console.warn("tsd wrote a line that is not a JSON object:", payload);
    return;
  }
  const fields = message as Record<string, unknown>;
  if (fields.method === "event") {
    const params = fields.params as DaemonEvent | null | undefined;
    if (params != null && typeof params === "object") onEvent(params);
    return;
  }
  if (typeof fields.id === "number") onReply(fields.id, fields);
}

function onExit(payload: unknown): void {
  const text = typeof payload === "string" ? payload : "tsd stopped";
  setStatus("down", text);
  failAll(new CallError("io", text));
}

// Starts tsd (again). Never rejects: a failed start shows as status "down".
export function connect(): Promise<void> {
  if (starting !== null) return starting;
  if (!listening) {
    listening = true;
    listen("tsd-line", onLine);
    listen("tsd-exit", onExit);
  }
  // A start replaces any tsd still running without a tsd-exit for it,
  // so nothing will answer the calls sent to that one.
  failAll(new CallError("io", "tsd was started again"));
  setStatus("connecting");

  starting = invoke<null>("daemon_start").then(
    () => {
      starting = null;
      void drain();
    },
    (err: unknown) => {
      starting = null;
      const text = errorText(err);
      setStatus("down", text);
      failAll(new CallError("io", text));
    },
  );
  return starting;
}

export function callDaemon<T extends { kind: string } = { kind: string }>(
  method: string,
  params: unknown,
  kind: string,
): Promise<T> {
  // Once tsd is down nothing would answer; the shell might even accept
  // the line while the ended tsd's pipe is still open.
  if (down) return Promise.reject(new CallError("io", untrack(linkError)));
  const id = nextId++;
  const line = JSON.stringify({ jsonrpc: "2.0", id, method, params });
  return new Promise<T>((resolve, reject) => {
    waiting.set(id, { kind, resolve: resolve as (result: never) => void, reject });
    outbox.push({ id, line });
    void drain();
  });
}

export function subscribe(handler: EventHandler): () => void {
  // A wrapper makes each subscription its own, even for the same handler.
  const entry: EventHandler = (params) => handler(params);
  eventHandlers.add(entry);
  return () => {
    eventHandlers.delete(entry);
  };
}
