// The Bill Williams group of the built-in indicators, in the order of its Navigator entries.
import type { Bar } from '../session/types';
import { ma, plot, src, UP_DOWN_FIELDS } from './calcParts';
import { FIELD_BUILDERS as F, makePlot, numParam, shortestNumber as num, strParam } from './fields';
import { alloc, barColumns } from './kernels';
import type { CalcOutput, IndicatorDefinition, Plot, Shape } from './types';

function fractals(bars: readonly Bar[], color: string): Shape[] {
  const { t: times, h, l } = barColumns(bars);
  const shapes: Shape[] = [];
  for (let r = 2; r < bars.length - 2; r++) {
    const hr = h[r];
    const lr = l[r];
    const isUp = hr > h[r - 2] && hr > h[r - 1] && hr > h[r + 1] && hr > h[r + 2];
    const isDown = lr < l[r - 2] && lr < l[r - 1] && lr < l[r + 1] && lr < l[r + 2];
    if (!isUp && !isDown) continue;
    const time = times[r];
    if (isUp) {
      shapes.push({ bar: r, time, title: 'Up', style: 'triangledown', location: 'abovebar', color, text: '', high: hr, low: lr });
    }
    if (isDown) {
      shapes.push({ bar: r, time, title: 'Down', style: 'triangleup', location: 'belowbar', color, text: '', high: hr, low: lr });
    }
  }
  return shapes;
}

/**
 * The Awesome Oscillator, sma(median, 5) − sma(median, 34), or with `accelerated` the Accelerator, the AO less
 * its own 5-bar simple average, as a histogram whose columns take the `down` colour where the value fell from
 * a present previous value. One pass over the bars writes the plot's lists directly. Each average follows
 * smaF step by step (the same sums in the same order, the same restart at a missing entry, the exact value of
 * a window of equal values), so the numbers are those of the separate series operations.
 */
function awesomePlot(bars: readonly Bar[], accelerated: boolean, title: string, up: string, down: string): Plot {
  const len = bars.length;
  const { h, l } = barColumns(bars);
  const med = alloc(len);
  const ao = accelerated ? alloc(len) : med;
  const values = new Array<number | null>(len);
  const colors = new Array<string>(len);
  // The two averages of the median share their run of present values (capped at 34) and of equal values.
  let run = 0;
  let same = 0;
  let prevMed = NaN;
  let sum5 = 0;
  let sum34 = 0;
  // The Accelerator's average of the AO.
  let aoRun = 0;
  let aoSame = 0;
  let prevAo = NaN;
  let aoSum = 0;
  let last = NaN;
  for (let i = 0; i < len; i++) {
    const m = (h[i] + l[i]) / 2;
    med[i] = m;
    let x = NaN;
    if (m !== m) {
      run = 0;
      same = 0;
      prevMed = NaN;
      sum5 = 0;
      sum34 = 0;
    } else {
      sum5 += m;
      sum34 += m;
      same = m === prevMed ? same + 1 : 1;
      prevMed = m;
      if (run >= 5) sum5 -= med[i - 5];
      if (run >= 34) sum34 -= med[i - 34];
      else run++;
      if (run >= 34) x = (same >= 5 ? m : sum5 / 5) - (same >= 34 ? m : sum34 / 34);
    }
    if (accelerated) {
      ao[i] = x;
      if (x !== x) {
        aoRun = 0;
        aoSame = 0;
        prevAo = NaN;
        aoSum = 0;
      } else {
        aoSum += x;
        aoSame = x === prevAo ? aoSame + 1 : 1;
        prevAo = x;
        if (aoRun === 5) aoSum -= ao[i - 5];
        else aoRun++;
        x = aoRun < 5 ? NaN : x - (aoSame >= 5 ? x : aoSum / 5);
      }
    }
    values[i] = x === x ? x : null;
    colors[i] = x < last ? down : up; // false whenever either is missing (NaN)
    last = x;
  }
  return makePlot(title, values, up, 'histogram', colors);
}

export const BILL_WILLIAMS_INDICATORS: readonly IndicatorDefinition[] = [
  {
    id: 'alligator',
    name: 'Alligator',
    group: 'Bill Williams',
    overlay: true,
    fields: [
      { k: 'jaw', label: 'Jaws period', kind: 'int', def: 13, min: 1 },
      { k: 'jawS', label: 'Jaws shift', kind: 'int', def: 8 },
      { k: 'teeth', label: 'Teeth period', kind: 'int', def: 8, min: 1 },
      { k: 'teethS', label: 'Teeth shift', kind: 'int', def: 5 },
      { k: 'lips', label: 'Lips period', kind: 'int', def: 5, min: 1 },
      { k: 'lipsS', label: 'Lips shift', kind: 'int', def: 3 },
      F.method('SMMA'),
      F.price('median'),
    ],
    title: (p) => `Alligator(${num(p.jaw)},${num(p.teeth)},${num(p.lips)})`,
    calc: (bars, p) => {
      const s = src(bars, p);
      const line = (title: string, color: string, period: string, shift: string) =>
        plot(title, ma(s, p, period), color, 'line', undefined, numParam(p, shift));
      return {
        plots: [
          line('Jaws', '#2962FF', 'jaw', 'jawS'),
          line('Teeth', '#ef5350', 'teeth', 'teethS'),
          line('Lips', '#00e676', 'lips', 'lipsS'),
        ],
      };
    },
  },
  {
    id: 'fractals',
    name: 'Fractals',
    group: 'Bill Williams',
    overlay: true,
    fields: [F.color('#e0e0e0')],
    title: () => 'Fractals',
    calc: (bars, p): CalcOutput => ({ plots: [], shapes: fractals(bars, strParam(p, 'color')) }),
  },
  {
    id: 'ao',
    name: 'Awesome Oscillator',
    group: 'Bill Williams',
    overlay: false,
    fields: UP_DOWN_FIELDS,
    title: () => 'AO',
    calc: (bars, p) => ({ plots: [awesomePlot(bars, false, 'AO', strParam(p, 'color'), strParam(p, 'color2'))] }),
  },
  {
    id: 'ac',
    name: 'Accelerator Oscillator',
    group: 'Bill Williams',
    overlay: false,
    fields: UP_DOWN_FIELDS,
    title: () => 'AC',
    calc: (bars, p) => ({ plots: [awesomePlot(bars, true, 'AC', strParam(p, 'color'), strParam(p, 'color2'))] }),
  },
];
