// The list of chart windows: which windows exist, which one is active, and how the list changes when windows
// are opened, closed or follow the selected symbol. Plain data in, new lists out.

import { TIMEFRAMES, type Timeframe } from '../chart/constants';
import { parseJson, uniqueEntries } from './storage';

export interface ChartWindow {
  /** "w" + position for the initial windows, "w" + creation time in ms for opened ones. */
  id: string;
  /** Upper case. */
  symbol: string;
  tf: Timeframe;
}

export const MAX_CHART_WINDOWS = 8;
export const DEFAULT_TIMEFRAME: Timeframe = 'M15';
export const DEFAULT_CHART_SYMBOLS: readonly string[] = ['EURUSD', 'GBPUSD', 'USDJPY', 'XAUUSD'];

export const WINS_KEY = 'qv_wins';
export const WIN_ACTIVE_KEY = 'qv_win_active';
export const TF_KEY = 'qv_tf';
export const CHARTS_KEY = 'qv_charts';
export const TILE_KEY = 'qv_tile';

export function isTimeframe(value: unknown): value is Timeframe {
  return typeof value === 'string' && (TIMEFRAMES as readonly string[]).includes(value);
}

// A symbol is a short word; anything with blanks or control characters did not come from the instrument list.
const SYMBOL_TEXT = /^[^\s\p{Cc}]{1,32}$/u;

/** The upper-case symbol of a stored value, or null when the value cannot be a symbol. */
export function normaliseSymbol(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const symbol = value.trim().toUpperCase();
  return SYMBOL_TEXT.test(symbol) ? symbol : null;
}

/** `qv_tf`: a known timeframe code, else M15. */
export function parseTimeframe(text: string | null): Timeframe {
  return isTimeframe(text) ? text : DEFAULT_TIMEFRAME;
}

/** `qv_charts`: the first four usable symbols of the stored array (empty when missing or unreadable). */
export function parseChartSymbols(text: string | null): string[] {
  const value = parseJson(text);
  if (!Array.isArray(value)) return [];
  const symbols: string[] = [];
  for (const entry of value) {
    const symbol = normaliseSymbol(entry);
    if (symbol !== null) symbols.push(symbol);
    if (symbols.length === 4) break;
  }
  return symbols;
}

/**
 * `qv_wins`, checked entry by entry: entries without a usable id or symbol are dropped, a bad timeframe falls
 * back to the given one, a repeated id keeps its first window, and of more than eight windows the newest eight
 * (the end of the list) stay, as opening a window past the limit would have left them.
 */
export function parseStoredWindows(text: string | null, fallbackTf: Timeframe): ChartWindow[] {
  const wins = uniqueEntries(parseJson(text), 'id', (entry, id): ChartWindow | null => {
    const symbol = normaliseSymbol(entry.symbol);
    return symbol === null ? null : { id, symbol, tf: isTimeframe(entry.tf) ? entry.tf : fallbackTf };
  });
  return (wins ?? []).slice(-MAX_CHART_WINDOWS);
}

export function initialWindows(symbols: readonly string[], tf: Timeframe): ChartWindow[] {
  return symbols.map((symbol, i) => ({ id: `w${i}`, symbol, tf }));
}

export interface StoredWindowTexts {
  wins: string | null;
  tf: string | null;
  charts: string | null;
}

/** The initial window list: the stored windows when any are usable, else one window per start symbol. */
export function loadChartWindows(stored: StoredWindowTexts): ChartWindow[] {
  const tf = parseTimeframe(stored.tf);
  const wins = parseStoredWindows(stored.wins, tf);
  if (wins.length > 0) return wins;
  const symbols = parseChartSymbols(stored.charts);
  return initialWindows(symbols.length > 0 ? symbols : DEFAULT_CHART_SYMBOLS, tf);
}

/** The window with the active id, else the first window; none for an empty list. */
export function activeWindowOf(wins: readonly ChartWindow[], activeId: string): ChartWindow | undefined {
  return wins.find((w) => w.id === activeId) ?? wins[0];
}

export function activeTimeframeOf(wins: readonly ChartWindow[], activeId: string): Timeframe {
  return activeWindowOf(wins, activeId)?.tf ?? DEFAULT_TIMEFRAME;
}

/**
 * Appends a window for the symbol; past eight windows the oldest go. The id is "w" + now, moved on by a
 * millisecond when a window opened in the same millisecond already holds it, so ids never repeat.
 */
export function openWindow(
  wins: readonly ChartWindow[],
  symbol: string,
  tf: Timeframe,
  now: number,
): { wins: ChartWindow[]; opened: ChartWindow } {
  let stamp = Math.floor(now);
  while (wins.some((w) => w.id === `w${stamp}`)) stamp += 1;
  const opened: ChartWindow = { id: `w${stamp}`, symbol: symbol.toUpperCase(), tf };
  return { wins: [...wins, opened].slice(-MAX_CHART_WINDOWS), opened };
}

/**
 * Removes a window. The last window stays (null: nothing changes). When the closed window was the active one,
 * the last remaining window becomes active, not the neighbour.
 */
export function closeWindow(
  wins: readonly ChartWindow[],
  id: string,
  activeId: string,
): { wins: ChartWindow[]; activate: ChartWindow | null } | null {
  if (wins.length <= 1 || !wins.some((w) => w.id === id)) return null;
  const wasActive = activeWindowOf(wins, activeId)?.id === id;
  const rest = wins.filter((w) => w.id !== id);
  return { wins: rest, activate: wasActive ? rest[rest.length - 1] : null };
}

export function setWindowTimeframe(wins: readonly ChartWindow[], id: string, tf: Timeframe): ChartWindow[] {
  return wins.map((w) => (w.id === id && w.tf !== tf ? { ...w, tf } : w));
}

export type SymbolFollow = { kind: 'stay' } | { kind: 'activate'; win: ChartWindow } | { kind: 'open' };

/** What a newly selected symbol does: nothing when the active window shows it, else the first window showing it, else a new window. */
export function followSymbol(wins: readonly ChartWindow[], activeId: string, symbol: string): SymbolFollow {
  if (activeWindowOf(wins, activeId)?.symbol === symbol) return { kind: 'stay' };
  const win = wins.find((w) => w.symbol === symbol);
  return win ? { kind: 'activate', win } : { kind: 'open' };
}
