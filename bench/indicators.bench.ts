// Cost of every built-in indicator with its defaults over 100,000 bars, of a changed bar list and of a cache
// hit. Run: npx tsx bench/indicators.bench.ts [--full-gc] [indicator ids…]   (ids limit the table)
// Targets: at most 50 ns per bar for each output series, a cache hit under 1 µs. Plot values are lists of
// numbers and nulls, so in this engine every value is boxed once; the median includes that and its
// collection, the best run shows the cost without interference from other load on the machine.
import { cpus, loadavg } from 'node:os';
import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';
import { evaluateIndicator, fieldDefaults, indicatorCache } from '../ui/indicators/evaluate';
import { INDICATORS } from '../ui/indicators/registry';
import type { IndicatorInstance } from '../ui/indicators/types';
import type { Bar } from '../ui/session/types';

// Each run starts on an emptied young generation, so that one indicator's short-lived garbage is not charged
// to the next. A full collection before every run (--full-gc) would also hand the freed pages back to the
// system and flush the caches, and the next run would pay for mapping them again: a page that recomputes its
// indicators on every tick never does that between two of them, so that figure overstates the cost.
setFlagsFromString('--expose-gc');
const gc = runInNewContext('gc') as (options?: { type: 'minor' | 'major' }) => void;
const fullGc = process.argv.includes('--full-gc');
const collect = () => gc({ type: fullGc ? 'major' : 'minor' });

const BAR_COUNT = 100_000;
const RUNS = 25;
const TARGET_NS_PER_BAR_PER_SERIES = 50;
const HIT_CALLS = 1_000_000;

/** A reproducible random walk of M1 bars around 1.1 with flat stretches now and then. */
function makeBars(count: number): Bar[] {
  let seed = 12345;
  const rand = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const bars: Bar[] = [];
  let price = 1.1;
  const start = Date.UTC(2024, 0, 1);
  for (let i = 0; i < count; i++) {
    const flat = i % 500 < 10;
    const o = price;
    const c = flat ? o : Math.round((o + (rand() - 0.5) * 0.002) * 1e5) / 1e5;
    const h = flat ? o : Math.round((Math.max(o, c) + rand() * 0.0008) * 1e5) / 1e5;
    const l = flat ? o : Math.round((Math.min(o, c) - rand() * 0.0008) * 1e5) / 1e5;
    bars.push({ time: start + i * 60_000, o, h, l, c, v: flat ? 1 : 1 + Math.floor(rand() * 300) });
    price = c;
  }
  return bars;
}

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

const fmt = (v: number, width: number, digits = 1) => v.toFixed(digits).padStart(width);

const bars = makeBars(BAR_COUNT);
const rows: string[] = [];
let worst = 0;
let failures = 0;

console.log(
  `${BAR_COUNT} bars, median of ${RUNS} rounds after warm-up; each round runs every indicator once, so that ` +
    `bursts of other load on the machine fall on all of them alike (cache emptied and ${
      fullGc ? 'whole heap' : 'young generation'
    } collected before each run)\n`,
);
console.log(`machine load (1-minute average): ${loadavg()[0].toFixed(2)} on ${cpus().length} CPUs`);
console.log('id          series   ms/run   ns/bar  ns/bar/series   best ns/bar/series');
const only = process.argv.slice(2).filter((a) => !a.startsWith('--'));
const defs = INDICATORS.filter((d) => only.length === 0 || only.includes(d.id));
const samples = defs.map(() => [] as number[]);
const seriesOf = defs.map(() => 1);
for (let r = 0; r < RUNS + 3; r++) {
  defs.forEach((def, k) => {
    const inst: IndicatorInstance = { key: `bench-${def.id}`, id: def.id, params: fieldDefaults(def) };
    indicatorCache.delete(inst.key);
    collect();
    const t0 = performance.now();
    const res = evaluateIndicator(inst, bars);
    const t1 = performance.now();
    if (!res) throw new Error(`${def.id} gave no result`);
    seriesOf[k] = Math.max(1, res.plots.length);
    if (r >= 3) samples[k].push(t1 - t0);
  });
}
defs.forEach((def, k) => {
  const times = samples[k];
  const series = seriesOf[k];
  const ms = median(times);
  const nsPerBar = (ms * 1e6) / BAR_COUNT;
  const perSeries = nsPerBar / series;
  const best = (Math.min(...times) * 1e6) / BAR_COUNT / series;
  worst = Math.max(worst, perSeries);
  const ok = perSeries <= TARGET_NS_PER_BAR_PER_SERIES;
  if (!ok) failures++;
  rows.push(
    `${def.id.padEnd(11)} ${String(series).padStart(6)} ${fmt(ms, 8, 2)} ${fmt(nsPerBar, 8)} ${fmt(perSeries, 14)} ${fmt(
      best,
      20,
    )}${ok ? '' : '  over target'}`,
  );
});
console.log(rows.join('\n'));

// A changed bar list (a tick on the last bar, a new bar, a page of history) costs the first indicator over it
// the copy of the bar fields into columns and the list of times, which every further indicator shares.
{
  const inst: IndicatorInstance = { key: 'bench-change', id: 'momentum', params: {} };
  const shared: number[] = [];
  const fresh: number[] = [];
  for (let r = 0; r < RUNS + 3; r++) {
    const copy = bars.map((b) => ({ ...b }));
    for (const [list, into] of [
      [copy, fresh],
      [copy, shared],
    ] as const) {
      indicatorCache.delete(inst.key);
      collect();
      const t0 = performance.now();
      evaluateIndicator(inst, list);
      if (r >= 3) into.push(performance.now() - t0);
    }
  }
  const extra = ((median(fresh) - median(shared)) * 1e6) / BAR_COUNT;
  console.log(`\nbar-list change: ${extra.toFixed(1)} ns per bar once, for all indicators over that list`);
}

// Cache hit: the same instance over the same bars, as on every redraw without a change; the instance is
// read back from the stored list each time, as a chart view does.
const hitInst: IndicatorInstance = { key: 'bench-hit', id: 'macd', params: { fast: 12, slow: 26, signal: 9 } };
const first = evaluateIndicator(hitInst, bars);
let hits = 0;
const h0 = performance.now();
for (let i = 0; i < HIT_CALLS; i++) if (evaluateIndicator(hitInst, bars) === first) hits++;
const h1 = performance.now();
if (hits !== HIT_CALLS) throw new Error('cache missed on unchanged bars and parameters');
const hitNs = ((h1 - h0) * 1e6) / HIT_CALLS;
console.log(`\ncache hit: ${hitNs.toFixed(0)} ns per call (target < 1000)`);
console.log(
  `worst indicator: ${worst.toFixed(1)} ns per bar per series (target <= ${TARGET_NS_PER_BAR_PER_SERIES}); ` +
    `${failures === 0 ? 'all within target' : `${failures} over target`}`,
);
