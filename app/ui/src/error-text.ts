// The text to show for a rejection: the shell rejects with bare strings,
// the page's own code with Errors.
export function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}
