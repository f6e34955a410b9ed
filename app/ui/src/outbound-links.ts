// The window must never navigate away from the page: a click on a link
// stays in the page, and https links open in the user's browser instead.

import { errorText } from "./error-text";
import { invoke } from "./ipc/invoke";
import { showNotice } from "./notice";

function onClick(event: MouseEvent): void {
  const target = event.target;
  if (!(target instanceof Element)) return;
  const anchor = target.closest("a[href]");
  if (anchor === null) return;
  event.preventDefault();
  const href = anchor.getAttribute("href") ?? "";
  if (!href.startsWith("https://")) return;
  invoke<null>("open_url", { url: href }).catch((err: unknown) => {
    showNotice(`Couldn't open the link: ${errorText(err)}`);
  });
}

export function routeLinkClicks(): () => void {
  document.addEventListener("click", onClick);
  return () => document.removeEventListener("click", onClick);
}
