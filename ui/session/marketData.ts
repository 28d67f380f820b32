// Live market data: start-up loads, the price stream and the account polls.
// Placeholder signatures so the session can wire start and stop; filled in next.

export async function startMarketData(): Promise<void> {
  // filled in by the stream/poll implementation
}

export function stopMarketData(): void {
  // filled in by the stream/poll implementation
}

export async function refreshAccount(): Promise<void> {
  // filled in by the stream/poll implementation
}

export async function refreshBots(): Promise<void> {
  // filled in by the stream/poll implementation
}
