// Server script runs: every Code Base sample, the default script and every library script over 1,000 bars of
// the simulated market (the bars a chart asks for), each run through the same path as the run operation, with
// its budget. Reports the median and the slowest of the timed runs per script; the goal is well under 100 ms.
//
//   npx tsx bench/scripts.bench.ts [runs]

import { CandleStore } from '../sim-server/candles';
import { LIBRARY } from '../sim-server/scripts';
import { runScript } from '../sim-server/scriptRunner';
import { DEFAULT_SCRIPT_SOURCE, SAMPLE_SCRIPTS } from '../ui/scripts/samples';

const RUNS = Number(process.argv[2] ?? 30);
const GOAL_MS = 100;
const BARS = 1000;

const candles = new CandleStore(1, Date.UTC(2026, 0, 7, 12), new Map([['EURUSD', 1.085]]));
const bars = candles.candles('EURUSD', 'H1', BARS);
if (bars.length !== BARS) throw new Error(`expected ${BARS} bars, got ${bars.length}`);

const scripts = [
  ...SAMPLE_SCRIPTS.map((s) => ({ name: s.name, source: s.source })),
  { name: 'New script', source: DEFAULT_SCRIPT_SOURCE },
  ...LIBRARY.map((s) => ({ name: `Library: ${s.name}`, source: s.source })),
];

let worst = 0;
console.log(`${BARS} bars, ${RUNS} timed runs each (after 3 warm-up runs)`);
for (const { name, source } of scripts) {
  for (let i = 0; i < 3; i++) runScript(source, bars, {});
  const times: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    const started = performance.now();
    runScript(source, bars, {});
    times.push(performance.now() - started);
  }
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  const slowest = times[times.length - 1];
  worst = Math.max(worst, slowest);
  console.log(`${name.padEnd(40)} median ${median.toFixed(2).padStart(7)} ms   slowest ${slowest.toFixed(2).padStart(7)} ms`);
}
console.log(`slowest run of all: ${worst.toFixed(2)} ms (goal: well under ${GOAL_MS} ms) — ${worst < GOAL_MS ? 'met' : 'MISSED'}`);
