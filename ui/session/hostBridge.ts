// The desktop host's script bridge: a global object that the host injects into its own pages before their
// scripts run. In an ordinary browser it is absent.

export interface HostBridge {
  invoke(command: string, args?: Record<string, unknown>, options?: unknown): Promise<unknown>;
}

/** The global name under which the host publishes its bridge. */
export const HOST_BRIDGE_GLOBAL = '__QV_HOST__';

/** The host's bridge, or null when the page does not run inside the desktop host. */
export function hostBridge(): HostBridge | null {
  const candidate: unknown = (globalThis as Record<string, unknown>)[HOST_BRIDGE_GLOBAL];
  if (typeof candidate !== 'object' || candidate === null) return null;
  return typeof (candidate as { invoke?: unknown }).invoke === 'function' ? (candidate as HostBridge) : null;
}
