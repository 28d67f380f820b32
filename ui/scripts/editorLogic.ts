// The script editor's rules, apart from its component: the script it opens with, chart keys, the error line, the
// gutter, the strategy test, the Messages texts, edits of the shared chart-script list, the Tab key and the order
// of run replies.
import { withoutKey } from '../session/instanceKeys';
import type { ChartScript, StudyReply } from '../session/types';
import { promptName } from './experts';

/** A script handed to the script editor: `id` only for a script stored on the server. */
export interface EditorScript {
  id?: string;
  name: string;
  source: string;
}

export const EDITOR_TABS = ['Messages', 'Strategy Tester', 'Inputs', 'Bots'] as const;
export type EditorTab = (typeof EDITOR_TABS)[number];

export const LIBRARY_STRATEGY_SUFFIX = ' (strategy)';

export const EDITOR_HELP =
  'Paste a TradingView Pine Script (v5) or start from the Library. Supported: indicator / strategy, inputs, var, if / for / while, functions, tuples, history [n], ta.* (sma ema rma wma hma rsi macd bb atr stoch cci dmi supertrend vwap pivots…), math.*, plot, plotshape, hline, alertcondition, strategy.entry / close / exit. Drawings (label, line, box, table) and request.security are skipped with a warning.';

/** The key of the script in the chart-script list: its server id, else its trimmed name. */
export function chartKeyOf(scriptId: string | null, name: string): string {
  return scriptId ?? name.trim();
}

/** The line a failure names ("Line 7: ..."), or 0 when it names none. */
export function errorLineOf(errorText: string | null): number {
  const match = errorText ? /^Line (\d+)/.exec(errorText) : null;
  return match ? Number(match[1]) : 0;
}

/** Gutter rows: the pieces of the text cut at line feeds (an empty text has one). */
export function lineCountOf(source: string): number {
  let count = 1;
  for (let i = source.indexOf('\n'); i >= 0; i = source.indexOf('\n', i + 1)) count++;
  return count;
}

/** A line that starts, after blanks, with the word strategy and an opening bracket declares a strategy. */
export function isStrategySource(source: string): boolean {
  return /^[ \t]*strategy[ \t]*\(/m.test(source);
}

export function runButtonLabel(busy: boolean, strategy: boolean): string {
  if (busy) return 'Running…';
  return strategy ? 'Backtest' : 'Run';
}

/** The Messages line of a successful run; the alerts are those the run fired, which the kept list may not all hold. */
export function runSummaryText(result: StudyReply, symbol: string, tf: string): string {
  const alerts = result.alerts_fired > 0 ? `, ${result.alerts_fired} alert(s) fired` : '';
  return `✓ ${result.title}: ${result.kind}, ${result.plots.length} plot(s), ${result.times.length} bars of ${symbol} ${tf}${alerts}`;
}

/**
 * The question before a script is deleted. The name field holds the server's name of an opened script, so it
 * is cleaned like every server-chosen name in a confirmation prompt.
 */
export const deleteScriptQuestion = (name: string): string => `Delete "${promptName(name)}"? Bots using it are deleted too.`;

/** A library entry opens under its name without the strategy suffix. */
export function libraryOpenName(name: string): string {
  return name.endsWith(LIBRARY_STRATEGY_SUFFIX) ? name.slice(0, -LIBRARY_STRATEGY_SUFFIX.length) : name;
}

/** The list without the script of that key, with the new one at the end (adding twice moves it last). */
export function addChartScript(list: readonly ChartScript[], script: ChartScript): ChartScript[] {
  return [...withoutKey(list, script.key), script];
}

/** The script editor's starting script for a chart script; a key equal to the name marks one never saved. */
export function editorScriptOf(script: ChartScript): EditorScript {
  return { ...(script.key !== script.name ? { id: script.key } : {}), name: script.name, source: script.source };
}

/** The input values a script opens with: those of its chart entry, else none. */
export function chartInputsOf(onChart: readonly ChartScript[], key: string): Record<string, unknown> {
  const entry = onChart.find((s) => s.key === key);
  return entry ? { ...entry.inputs } : {};
}

/** The list with new inputs in the entry under `key`; unchanged (the same list) when there is none. */
export function withChartInputs(onChart: readonly ChartScript[], key: string, inputs: Record<string, unknown>): readonly ChartScript[] {
  if (!onChart.some((s) => s.key === key)) return onChart;
  return onChart.map((s) => (s.key === key ? { ...s, inputs: { ...inputs } } : s));
}

/**
 * After a save gave a script its id: an entry still keyed by the old key (the unsaved name, or the id before) is
 * moved to the new id, so the charts do not run the script twice under two keys. Unchanged when nothing moves.
 */
export function rekeyChartScript(onChart: readonly ChartScript[], oldKey: string, newId: string): readonly ChartScript[] {
  if (oldKey === newId || !onChart.some((s) => s.key === oldKey)) return onChart;
  const moved = onChart.find((s) => s.key === oldKey)!;
  return addChartScript(withoutKey(onChart, oldKey), { ...moved, key: newId });
}

/** The text and caret after Tab: the selection (or nothing at the caret) becomes four blanks. */
export function indentAt(text: string, start: number, end: number): { text: string; caret: number } {
  return { text: `${text.slice(0, start)}    ${text.slice(end)}`, caret: start + 4 };
}

/**
 * Numbers run requests so that only the reply of the newest run is applied: a slow reply of an older run must
 * not overwrite the result of a newer one.
 */
export function createRunSequence() {
  let latest = 0;
  return {
    next: (): number => ++latest,
    isLatest: (n: number): boolean => n === latest,
  };
}
