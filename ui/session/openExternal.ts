// Opens an address outside the web view: through the desktop host's link opener inside the host, in a new
// browser window elsewhere.
import { hostBridge } from './hostBridge';

/** The only kinds of address the page ever hands on: web pages, e-mail and telephone. */
const OPENABLE_PROTOCOLS: ReadonlySet<string> = new Set(['http:', 'https:', 'mailto:', 'tel:']);

/** The address in its normalised form when it may be opened, else null. */
export function openableAddress(address: string): string | null {
  let parsed: URL;
  try {
    parsed = new URL(address.trim());
  } catch {
    // Not an absolute address: nothing that could be handed to a system handler safely.
    return null;
  }
  return OPENABLE_PROTOCOLS.has(parsed.protocol) ? parsed.href : null;
}

type OpenUrl = (url: string) => Promise<void>;
let binding: Promise<OpenUrl> | null = null;

function loadBinding(): Promise<OpenUrl> {
  if (!binding) {
    binding = import('./hostOpener').then((m) => (url: string) => m.openUrl(url));
    // A chunk that failed to load may load on a later try (the host can be busy at start-up).
    binding.catch(() => {
      binding = null;
    });
  }
  return binding;
}

function openBrowserWindow(url: string): void {
  try {
    window.open(url, '_blank', 'noopener');
  } catch {
    // A page that may not open windows (a sandboxed frame) leaves the link unopened; the caller never fails.
  }
}

/**
 * Opens the address; never fails. Inside the host a refused address stays unopened: the host's refusal is a
 * decision, and a browser window of the web view would only go around it.
 */
export async function openExternal(address: string): Promise<void> {
  const url = openableAddress(address);
  if (url === null) return;
  if (!hostBridge()) {
    openBrowserWindow(url);
    return;
  }
  let openUrl: OpenUrl;
  try {
    openUrl = await loadBinding();
  } catch {
    // The host's binding is out of reach: a browser window is the only way left to open the address.
    openBrowserWindow(url);
    return;
  }
  try {
    await openUrl(url);
  } catch {
    // Refused by the host (grant, scope or the system): deliberately not opened any other way.
  }
}
