// A short message that shows for a few seconds, then goes away.

import { createSignal } from "solid-js";

const SHOWN_FOR_MS = 5000;

const [notice, setNotice] = createSignal("");
let timer: ReturnType<typeof setTimeout> | undefined;

export { notice };

export function showNotice(text: string): void {
  clearTimeout(timer);
  setNotice(text);
  timer = setTimeout(() => setNotice(""), SHOWN_FOR_MS);
}
