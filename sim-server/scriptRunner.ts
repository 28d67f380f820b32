import type { Bar } from './candles';
import { SimError } from './errors';
import { isStrategySource } from './scripts';

// Runs a script over bars into a study result. This first version understands the declaration and the inputs
// and draws each plot as a simple moving average of the close.

export interface ScriptInput {
  title: string;
  kind: string;
  value: unknown;
  options?: unknown[];
}

export interface StudyResult {
  kind: string;
  title: string;
  overlay: boolean;
  inputs: ScriptInput[];
  times: number[];
  plots: { title: string; values: (number | null)[]; color: string; linewidth: number; style: string }[];
  hlines: { price: number; title: string; color: string }[];
  shapes: unknown[];
  alerts: unknown[];
  trades: unknown[];
  summary: Record<string, unknown> | null;
  warnings: string[];
}

const DECLARATION = /^\s*(indicator|strategy)\s*\(\s*(?:title\s*=\s*)?"([^"]*)"/;

export function runScript(source: string, bars: readonly Bar[], inputValues: Record<string, unknown>): StudyResult {
  const lines = source.split('\n');
  const declIndex = lines.findIndex((l) => DECLARATION.test(l));
  if (declIndex < 0) throw new SimError(400, 'Line 1: the script must declare indicator(...) or strategy(...)');
  const decl = DECLARATION.exec(lines[declIndex]);
  const overlay = /overlay\s*=\s*true/.test(lines[declIndex]);
  const inputs: ScriptInput[] = [];
  const lengths: number[] = [];
  for (const line of lines) {
    const m = /^\s*\w+\s*=\s*input(?:\.(\w+))?\(\s*([^,)]+)\s*(?:,\s*(?:title\s*=\s*)?"([^"]*)")?/.exec(line);
    if (!m) continue;
    const kind = m[1] ?? 'float';
    const title = m[3] ?? `Input ${inputs.length + 1}`;
    const raw = m[2].trim();
    const defaultValue = kind === 'bool' ? raw === 'true' : Number.isFinite(Number(raw)) ? Number(raw) : raw;
    const chosen = inputValues[title] ?? defaultValue;
    inputs.push({ title, kind, value: chosen });
    if (typeof chosen === 'number' && chosen >= 1) lengths.push(Math.round(chosen));
  }
  const closes = bars.map((b) => b.c);
  const plots = lines
    .filter((l) => /^\s*plot\s*\(/.test(l))
    .map((l, i) => {
      const title = /"([^"]*)"/.exec(l)?.[1] ?? `Plot ${i + 1}`;
      return { title, values: sma(closes, lengths[i] ?? 20), color: '', linewidth: 1, style: 'line' };
    });
  const strategy = isStrategySource(source);
  return {
    kind: strategy ? 'strategy' : 'indicator',
    title: decl?.[2] ?? 'Script',
    overlay,
    inputs,
    times: bars.map((b) => b.time),
    plots,
    hlines: [],
    shapes: [],
    alerts: [],
    trades: [],
    summary: strategy
      ? { net_profit: 0, trades: 0, win_rate: 0, profit_factor: null, max_drawdown: 0, open_lots: 0, open_pnl: 0 }
      : null,
    warnings: [],
  };
}

export function sma(values: readonly number[], length: number): (number | null)[] {
  const out: (number | null)[] = [];
  let sum = 0;
  for (let i = 0; i < values.length; i++) {
    sum += values[i];
    if (i >= length) sum -= values[i - length];
    out.push(i >= length - 1 ? sum / length : null);
  }
  return out;
}
