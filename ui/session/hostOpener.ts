// The link opener's page binding. Loaded on demand (its own script chunk), so pages outside the desktop host
// never fetch it.
import { hostBridge } from './hostBridge';

/**
 * Asks the host to open an address with the system's default handler. Resolves once the host has accepted it;
 * rejects with the host's refusal.
 */
export async function openUrl(url: string): Promise<void> {
  const bridge = hostBridge();
  if (!bridge) throw new Error('The desktop host is not available.');
  await bridge.invoke('plugin:opener|open_url', { url });
}
