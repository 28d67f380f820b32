// The built-in indicators: what the terminal computes itself from a chart's bars. The table order is the
// order of the Navigator's entries inside each group.
import { BILL_WILLIAMS_INDICATORS } from './billWilliamsIndicators';
import { OSCILLATOR_INDICATORS } from './oscillatorIndicators';
import { TREND_INDICATORS } from './trendIndicators';
import type { IndicatorDefinition } from './types';
import { VOLUME_INDICATORS } from './volumeIndicators';

// The builders and readers of parameters and records, importable from the registry as well.
export { FIELD_BUILDERS, makeLevel, makePlot, numParam, strParam } from './fields';

/** Group names in the order of the Navigator's folders. */
export const INDICATOR_GROUPS = ['Trend', 'Oscillators', 'Volumes', 'Bill Williams'] as const;

export const INDICATORS: readonly IndicatorDefinition[] = [
  ...TREND_INDICATORS,
  ...OSCILLATOR_INDICATORS,
  ...VOLUME_INDICATORS,
  ...BILL_WILLIAMS_INDICATORS,
];

const BY_ID = new Map(INDICATORS.map((d) => [d.id, d]));

export function findIndicator(id: string): IndicatorDefinition | undefined {
  return BY_ID.get(id);
}
