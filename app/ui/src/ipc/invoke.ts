// Calls one of the shell's page commands over its command channel.
// The reply body is always JSON: the answer on success, the bare
// rejection text otherwise.

const CHANNEL = "ipc://localhost/";

export async function invoke<T>(
  command: string,
  args?: Record<string, unknown> | Uint8Array,
): Promise<T> {
  // A string body and no Content-Type keep the request "simple", so the
  // channel never sees a CORS preflight.
  const body: BodyInit =
    args instanceof Uint8Array ? (args as Uint8Array<ArrayBuffer>) : JSON.stringify(args ?? {});

  let response: Response;
  let text: string;
  try {
    response = await fetch(CHANNEL + command, { method: "POST", body });
    text = await response.text();
  } catch (err) {
    throw err instanceof Error ? err.message : String(err);
  }

  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw `${command}: the shell answered with something that is not JSON: ${text}`;
  }
  if (!response.ok) throw value;
  return value as T;
}
