// The Volumes group of the built-in indicators, in the order of its Navigator entries.
import type { Bar } from '../session/types';
import { levels, plot, UP_DOWN_FIELDS } from './calcParts';
import { FIELD_BUILDERS as F, makePlot, numParam, shortestNumber as num, strParam } from './fields';
import { alloc, barColumns, isPeriod, priceF, type F64 } from './kernels';
import type { IndicatorDefinition, Series } from './types';

function onBalanceVolume(bars: readonly Bar[]): F64 {
  const len = bars.length;
  const { c, v } = barColumns(bars);
  const out = alloc(len);
  let obv = 0;
  if (len > 0) out[0] = 0;
  for (let t = 1; t < len; t++) {
    if (c[t] > c[t - 1]) obv += v[t];
    else if (c[t] < c[t - 1]) obv -= v[t];
    out[t] = obv;
  }
  return out;
}

/**
 * Money flow over the last p bars, kept as running sums. A bar's side comes from its typical price against
 * the previous one, not from the sign of its flow, which a negative price (seen on oil) would turn over. The
 * number of non-zero flows on each side is counted too, so that a side whose flows have all left the window
 * is exactly 0 rather than a residue.
 */
function moneyFlow(bars: readonly Bar[], p: number): Series {
  const len = bars.length;
  const out: Series = new Array<number | null>(len).fill(null);
  if (!isPeriod(p)) return out;
  const tp = priceF(bars, 'typical');
  const v = barColumns(bars).v;
  const flow = alloc(len);
  const side = alloc(len); // 1 rising typical price, −1 falling, 0 neither (or a flow of 0)
  if (len > 0) flow[0] = side[0] = 0;
  for (let j = 1; j < len; j++) {
    const f = tp[j] * v[j];
    flow[j] = f;
    side[j] = f === 0 || f !== f ? 0 : tp[j] > tp[j - 1] ? 1 : tp[j] < tp[j - 1] ? -1 : 0;
  }
  let pos = 0;
  let neg = 0;
  let posCount = 0;
  let negCount = 0;
  for (let t = 1; t < len; t++) {
    const s = side[t];
    if (s > 0) {
      pos += flow[t];
      posCount++;
    } else if (s < 0) {
      neg += flow[t];
      negCount++;
    }
    const r = t - p;
    if (r >= 1) {
      const g = side[r];
      if (g > 0) {
        pos -= flow[r];
        posCount--;
      } else if (g < 0) {
        neg -= flow[r];
        negCount--;
      }
    }
    if (t >= p) {
      const n = negCount === 0 ? 0 : neg;
      out[t] = n === 0 ? 100 : 100 - 100 / (1 + (posCount === 0 ? 0 : pos) / n);
    }
  }
  return out;
}

export const VOLUME_INDICATORS: readonly IndicatorDefinition[] = [
  {
    id: 'volumes',
    name: 'Volumes',
    group: 'Volumes',
    overlay: false,
    fields: UP_DOWN_FIELDS,
    title: () => 'Volumes',
    calc: (bars, p) => {
      const up = strParam(p, 'color');
      const down = strParam(p, 'color2');
      const len = bars.length;
      const vol = barColumns(bars).v;
      const values = new Array<number | null>(len);
      const colors = new Array<string>(len);
      for (let t = 0; t < len; t++) {
        const v = vol[t];
        values[t] = v === v ? v : null;
        colors[t] = t > 0 && v < vol[t - 1] ? down : up;
      }
      return { plots: [makePlot('Volume', values, up, 'histogram', colors)] };
    },
  },
  {
    id: 'obv',
    name: 'On Balance Volume',
    group: 'Volumes',
    overlay: false,
    fields: [F.color('#2962FF')],
    title: () => 'OBV',
    calc: (bars, p) => ({ plots: [plot('OBV', onBalanceVolume(bars), strParam(p, 'color'))] }),
  },
  {
    id: 'mfi',
    name: 'Money Flow Index',
    group: 'Volumes',
    overlay: false,
    fields: [F.period(14), F.color('#2962FF')],
    title: (p) => `MFI(${num(p.period)})`,
    calc: (bars, p) => ({
      plots: [makePlot('MFI', moneyFlow(bars, numParam(p, 'period')), strParam(p, 'color'))],
      hlines: levels(80, 20),
    }),
  },
];
