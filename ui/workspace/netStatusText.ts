// Texts of the status bar's connection indicator.

const KB = new Intl.NumberFormat('en-US', { maximumFractionDigits: 0 });

/** "…" until the first ping reply, then the round trip with one decimal; "No connection" while the stream is down. */
export function pingText(connected: boolean, ping: number | null): string {
  if (!connected) return 'No connection';
  if (ping === null || !Number.isFinite(ping)) return '…';
  return `${ping.toFixed(1)} ms`;
}

/** Characters received and sent, in units of 1024, with thousands separators. */
export function trafficText(received: number, sent: number): string {
  return `${KB.format(received / 1024)} / ${KB.format(sent / 1024)} Kb`;
}

export function netTooltip(connected: boolean): string {
  return connected ? 'Connected to the trading server — round trip / traffic received / sent' : 'No connection';
}
