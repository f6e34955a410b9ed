// Receives the shell's events. The shell dispatches one CustomEvent on
// window per batch; its detail is an ordered array of [name, payload].

type Handler = (payload: unknown) => void;

const BATCH_EVENT = "tessellor:events";

// Lists are replaced, never changed in place, so a handler that listens
// or unlistens during a batch cannot disturb the loop that called it.
const handlers = new Map<string, readonly Handler[]>();
let installed = false;

function report(err: unknown): void {
  if (typeof reportError === "function") reportError(err);
  else console.error(err);
}

function deliver(event: Event): void {
  const batch = (event as CustomEvent<unknown>).detail;
  if (!Array.isArray(batch)) return;
  for (let i = 0; i < batch.length; i++) {
    const entry = batch[i];
    if (entry == null) continue;
    const list = handlers.get(entry[0]);
    if (list === undefined) continue;
    const payload = entry[1];
    for (let j = 0; j < list.length; j++) {
      try {
        list[j](payload);
      } catch (err) {
        report(err);
      }
    }
  }
}

export function listen(event: string, handler: Handler): () => void {
  if (!installed) {
    window.addEventListener(BATCH_EVENT, deliver);
    installed = true;
  }
  handlers.set(event, [...(handlers.get(event) ?? []), handler]);

  let listening = true;
  return () => {
    if (!listening) return;
    listening = false;
    const list = handlers.get(event) ?? [];
    const at = list.indexOf(handler);
    if (at < 0) return;
    const rest = [...list.slice(0, at), ...list.slice(at + 1)];
    if (rest.length === 0) handlers.delete(event);
    else handlers.set(event, rest);
  };
}
