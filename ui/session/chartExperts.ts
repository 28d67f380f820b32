// The server-side experts that belong to one chart: the chart shows them, the attach dialog warns about them.
import type { Bot } from './types';

/** The bots running (or stopped) on a chart of that symbol and timeframe; the symbol is compared in upper case. */
export function expertsOnChart(bots: readonly Bot[], symbol: string, tf: string): Bot[] {
  return bots.filter((b) => typeof b.symbol === 'string' && b.symbol.toUpperCase() === symbol.toUpperCase() && b.tf === tf);
}
