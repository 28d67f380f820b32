// Turns an indicator instance into a study result over a chart's bars, with one cached result per instance
// key. The chart redraws every second and on every tick, so a redraw over unchanged bars and parameters must
// cost a lookup and a few comparisons, not a calculation.
import type { Bar } from '../session/types';
import { shortestNumber } from './fields';
import { barColumns, withScratch } from './kernels';
import { findIndicator } from './registry';
import type { IndicatorDefinition, IndicatorInstance, Params, StudyResult, TypedPlot } from './types';

/** The list used when none is stored: one Moving Average with its defaults. */
export const DEFAULT_INDICATORS: readonly IndicatorInstance[] = [
  { key: 'ma-default', id: 'ma', params: { period: 20, shift: 0, method: 'SMA', price: 'close', color: '#f5a623' } },
];

/** Each field's default under its key, in field order. */
export function fieldDefaults(def: IndicatorDefinition): Params {
  const out: Params = {};
  for (const f of def.fields) out[f.k] = f.def;
  return out;
}

/** Whether a value reads as a finite number, as a number field needs. */
function isFiniteNumberLike(v: unknown): boolean {
  return (typeof v === 'number' || typeof v === 'string') && v !== '' && Number.isFinite(Number(v));
}

/**
 * The field defaults overlaid by the instance's own values; keys the definition lacks stay. A number field
 * whose stored value is not a finite number (an unreadable setting, or an overflow that storage turned into
 * null) keeps its default instead of reaching the calculation.
 */
export function mergeParams(def: IndicatorDefinition, params: Params | null | undefined): Params {
  const out = fieldDefaults(def);
  if (!params || typeof params !== 'object') return out;
  for (const key of Object.keys(params)) {
    if (key === '__proto__') continue; // a stored record must not swap the prototype of the merged one
    const value = params[key];
    const field = def.fields.find((f) => f.k === key);
    if (field && (field.kind === 'int' || field.kind === 'float') && !isFiniteNumberLike(value)) continue;
    out[key] = value;
  }
  return out;
}

export interface IndicatorCacheEntry {
  /** Bar count, first and last time, the last bar's o, h, l, c, v and the merged params as JSON, by "|". */
  sig: string;
  res: StudyResult;
  /** The pieces of `sig`, kept apart so that a hit is decided without writing the text. */
  probe: Probe;
}

interface Probe {
  id: string;
  /** The bar list itself: a tick changes its forming bar in place. */
  bars: readonly Bar[];
  count: number;
  first: number;
  last: number;
  o: number;
  h: number;
  l: number;
  c: number;
  v: number;
  /** The instance's own params as last seen, to skip merging while they are unchanged. */
  ownKeys: string[];
  ownValues: unknown[];
  merged: Params;
  json: string;
}

/**
 * One entry per instance key and chart view, for the life of the page. Keyed by view as well, so that chart
 * windows showing other bars keep their own results instead of replacing each other's on every draw.
 */
export const indicatorCache = new Map<string, IndicatorCacheEntry>();

/** The cache key of an instance in a view; without a view, the instance key alone. */
function cacheKey(instanceKey: string, view: string | undefined): string {
  return view === undefined ? instanceKey : `${instanceKey}\u0000${view}`;
}

/** Drops the entries of a chart view that has left the screen. */
export function forgetIndicatorView(view: string): void {
  const suffix = `\u0000${view}`;
  for (const key of indicatorCache.keys()) if (key.endsWith(suffix)) indicatorCache.delete(key);
}

function sameOwnParams(probe: Probe, params: Params | null | undefined): boolean {
  const keys = probe.ownKeys;
  if (!params || typeof params !== 'object') return keys.length === 0;
  let count = 0;
  for (const key in params) {
    if (!Object.prototype.hasOwnProperty.call(params, key)) continue;
    if (keys[count] !== key || !Object.is(probe.ownValues[count], params[key])) return false;
    count++;
  }
  return count === keys.length;
}

// Bars hold numbers, for which equal shortest texts mean equal values; NaN only reads equal to itself.
const same = (a: number, b: number) => a === b || (a !== a && b !== b);

function barsUnchanged(probe: Probe, bars: readonly Bar[]): boolean {
  const lastBar = bars[bars.length - 1];
  return (
    probe.count === bars.length &&
    same(probe.first, bars[0].time) &&
    same(probe.last, lastBar.time) &&
    same(probe.c, lastBar.c) &&
    same(probe.h, lastBar.h) &&
    same(probe.l, lastBar.l) &&
    same(probe.o, lastBar.o) &&
    same(probe.v, lastBar.v)
  );
}

/** The same list with the same ends, of which only the forming bar can have changed since the probe. */
function formingBarOnly(probe: Probe, bars: readonly Bar[]): boolean {
  return (
    probe.bars === bars &&
    probe.count === bars.length &&
    same(probe.first, bars[0].time) &&
    same(probe.last, bars[bars.length - 1].time)
  );
}

/**
 * The last result with its plots' entries for the forming bar written anew, in copies of the lists that change.
 * Every other entry stands: it depends on no later bar. The typed values are worked out as a full evaluation
 * does, over all the bars or over the tail the definition names, so the numbers are the same.
 */
function withFormingBar(
  causalPlots: (bars: readonly Bar[], params: Params) => TypedPlot[],
  causalFrom: IndicatorDefinition['causalFrom'],
  prev: StudyResult,
  bars: readonly Bar[],
  merged: Params,
): StudyResult | null {
  const last = bars.length - 1;
  const asked = causalFrom?.(merged, last) ?? 0;
  const from = Number.isInteger(asked) && asked > 0 ? Math.min(last, asked) : 0;
  return withScratch(() => {
    const typed = causalPlots(from > 0 ? bars.slice(from) : bars, merged);
    if (typed.length !== prev.plots.length) return null;
    let changed = false;
    const plots = prev.plots.map((plot, p) => {
      const { values, shift } = typed[p];
      // A plot moved later leaves the forming bar's value beyond its end; a shift that is no whole number
      // leaves every entry missing.
      const at = last + shift;
      if (!Number.isInteger(shift) || at > last || at < 0 || plot.values.length !== bars.length) return plot;
      const v = values[last - from];
      const entry = v === v ? v : null;
      if (Object.is(plot.values[at], entry)) return plot;
      const list = plot.values.slice();
      list[at] = entry;
      changed = true;
      return { ...plot, values: list };
    });
    return changed ? { ...prev, plots } : prev;
  });
}

function signature(bars: readonly Bar[], json: string): string {
  const b = bars[bars.length - 1];
  return [bars.length, bars[0].time, b.time, b.o, b.h, b.l, b.c, b.v].map(shortestNumber).join('|') + '|' + json;
}

// Bar times shared by every result over the same bars, so that five indicators on one chart build one list.
let timesMemo: { bars: readonly Bar[]; count: number; first: number; last: number; times: number[] } | null = null;

function barTimes(bars: readonly Bar[]): number[] {
  const count = bars.length;
  const first = bars[0].time;
  const last = bars[count - 1].time;
  const m = timesMemo;
  if (m && m.bars === bars && m.count === count && m.first === first && m.last === last) return m.times;
  const column = barColumns(bars).t;
  const times = new Array<number>(count);
  for (let i = 0; i < count; i++) times[i] = column[i];
  timesMemo = { bars, count, first, last, times };
  return times;
}

/**
 * The study result of one instance over the bars, or undefined when its id is not in the registry or there
 * are no bars. `view` names the chart view asking, which gets a cache entry of its own. The same record comes back while the bar count, both end times, the last bar and the merged
 * parameters stay the same.
 */
export function evaluateIndicator(
  instance: IndicatorInstance,
  bars: readonly Bar[],
  view?: string,
): StudyResult | undefined {
  const def = findIndicator(instance.id);
  if (!def || bars.length === 0) return undefined;
  const key = cacheKey(instance.key, view);
  const entry = indicatorCache.get(key);
  const own = instance.params;
  const ownUnchanged = entry !== undefined && entry.probe.id === def.id && sameOwnParams(entry.probe, own);
  if (ownUnchanged && barsUnchanged(entry.probe, bars)) return entry.res;

  const merged = ownUnchanged ? entry.probe.merged : mergeParams(def, own);
  const json = ownUnchanged ? entry.probe.json : JSON.stringify(merged);
  const sig = signature(bars, json);
  // Another params record with the same values, or bars equal in every compared piece, still hits.
  let res: StudyResult | null = null;
  if (entry !== undefined && entry.probe.id === def.id && entry.sig === sig) res = entry.res;
  else if (ownUnchanged && def.causalPlots && formingBarOnly(entry.probe, bars)) {
    res = withFormingBar(def.causalPlots, def.causalFrom, entry.res, bars, merged);
  }
  res ??= build(def, bars, merged);

  const lastBar = bars[bars.length - 1];
  const ownKeys: string[] = [];
  const ownValues: unknown[] = [];
  if (own && typeof own === 'object') {
    for (const key in own) {
      if (!Object.prototype.hasOwnProperty.call(own, key)) continue;
      ownKeys.push(key);
      ownValues.push(own[key]);
    }
  }
  const probe: Probe = {
    id: def.id,
    bars,
    count: bars.length,
    first: bars[0].time,
    last: lastBar.time,
    o: lastBar.o,
    h: lastBar.h,
    l: lastBar.l,
    c: lastBar.c,
    v: lastBar.v,
    ownKeys,
    ownValues,
    merged,
    json,
  };
  indicatorCache.set(key, { sig, res, probe });
  return res;
}

function build(def: IndicatorDefinition, bars: readonly Bar[], merged: Params): StudyResult {
  const out = withScratch(() => def.calc(bars, merged));
  return {
    kind: 'indicator',
    title: def.title(merged),
    overlay: def.overlay,
    inputs: [],
    times: barTimes(bars),
    plots: out.plots,
    hlines: out.hlines ?? [],
    shapes: out.shapes ?? [],
    alerts: [],
    trades: [],
    summary: null,
    warnings: [],
  };
}
