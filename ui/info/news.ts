import type { AnalysisItem } from '../session/types';

// The news page's stored view, the analysis page's symbol filter and its trading-signal tags.

export const NEWS_VIEW_KEY = 'qv_news_view';

export type NewsView = 'calendar' | 'news';

/** `qv_news_view`: missing or empty is the calendar; "calendar" is the calendar; any other value the news. */
export function parseNewsView(text: string | null): NewsView {
  return text === null || text === '' || text === 'calendar' ? 'calendar' : 'news';
}

export const ANALYSIS_SYMBOLS: readonly string[] = [
  'EURUSD',
  'GBPUSD',
  'USDJPY',
  'USDCHF',
  'AUDUSD',
  'USDCAD',
  'XAUUSD',
  'XAGUSD',
  'BTCUSD',
];

/** The filter value that passes every article. */
export const ALL_SYMBOLS = 'ALL';

export type SignalClass = 'buy' | 'sell' | 'flat';

/** BUY or BULL anywhere (any case) is a buy, tested first; then SELL or BEAR is a sell; anything else is flat. */
export function signalClass(signal: string): SignalClass {
  const upper = signal.toUpperCase();
  if (upper.includes('BUY') || upper.includes('BULL')) return 'buy';
  if (upper.includes('SELL') || upper.includes('BEAR')) return 'sell';
  return 'flat';
}

/** "ALL" passes every article; a symbol passes those whose symbol is it in any case, never one without symbol. */
export function filterAnalysis(items: readonly AnalysisItem[], filter: string): AnalysisItem[] {
  if (filter === ALL_SYMBOLS) return [...items];
  return items.filter((item) => typeof item.symbol === 'string' && item.symbol.toUpperCase() === filter);
}

