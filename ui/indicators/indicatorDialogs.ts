// What the indicator dialogs show: the labels of the method and price drop-downs, the starting parameters of
// the parameters dialog, and the rows of the list of indicators and scripts on the charts.

import { fieldDefaults, mergeParams } from './evaluate';
import { parseParamInput } from './params';
import { findIndicator } from './registry';
import { MA_METHODS, PRICE_SOURCES } from './kernels';
import type { IndicatorDefinition, IndicatorField, IndicatorInstance, Params } from './types';

export const METHOD_LABELS: Readonly<Record<(typeof MA_METHODS)[number], string>> = {
  SMA: 'Simple',
  EMA: 'Exponential',
  SMMA: 'Smoothed',
  LWMA: 'Linear Weighted',
};

export const SOURCE_LABELS: Readonly<Record<(typeof PRICE_SOURCES)[number], string>> = {
  close: 'Close',
  open: 'Open',
  high: 'High',
  low: 'Low',
  median: 'Median Price (HL/2)',
  typical: 'Typical Price (HLC/3)',
  weighted: 'Weighted Close (HLCC/4)',
};

/** The options of a drop-down field in their table order, as value and label. */
export function choicesOf(kind: IndicatorField['kind']): { value: string; label: string }[] {
  if (kind === 'method') return MA_METHODS.map((value) => ({ value, label: METHOD_LABELS[value] }));
  if (kind === 'price') return PRICE_SOURCES.map((value) => ({ value, label: SOURCE_LABELS[value] }));
  return [];
}

/** The dialog's starting params: the field defaults overlaid by the instance's own, foreign keys kept. */
export function initialParams(def: IndicatorDefinition, ind: IndicatorInstance | { id: string }): Params {
  return 'params' in ind && ind.params && typeof ind.params === 'object' ? { ...fieldDefaults(def), ...ind.params } : fieldDefaults(def);
}

/** The text a number input starts with for a stored value. */
export function numberFieldText(value: unknown): string {
  return typeof value === 'number' && Number.isFinite(value) ? String(value) : typeof value === 'string' ? value : '';
}

/**
 * A number input's change: the params with the stored number, or, for a text that reads as no finite number,
 * the params unchanged and the field marked unreadable (OK stays disabled until it reads again).
 */
export function applyNumberInput(
  params: Params,
  invalid: ReadonlySet<string>,
  field: IndicatorField,
  text: string,
): { params: Params; invalid: ReadonlySet<string> } {
  const value = parseParamInput(field.kind, text);
  const nextInvalid = new Set(invalid);
  if (value === undefined) {
    nextInvalid.add(field.k);
    return { params, invalid: nextInvalid };
  }
  nextInvalid.delete(field.k);
  return { params: { ...params, [field.k]: value }, invalid: nextInvalid };
}

/** What the list needs of a chart script. */
export interface ListedScript {
  key: string;
  name: string;
}

export interface IndicatorListRow<S extends ListedScript = ListedScript> {
  key: string;
  name: string;
  place: 'Main window' | 'Sub-window' | 'Custom';
  indicator?: IndicatorInstance;
  script?: S;
}

/** The instances in list order, then the chart scripts; an instance the registry lacks is listed by its id. */
export function indicatorListRows<S extends ListedScript>(indicators: readonly IndicatorInstance[], scripts: readonly S[]): IndicatorListRow<S>[] {
  const rows: IndicatorListRow<S>[] = indicators.map((indicator) => {
    const def = findIndicator(indicator.id);
    return {
      key: indicator.key,
      name: def ? def.title(mergeParams(def, indicator.params)) : indicator.id,
      place: def?.overlay ? 'Main window' : 'Sub-window',
      indicator,
    };
  });
  for (const script of scripts) rows.push({ key: script.key, name: `${script.name} (Pine)`, place: 'Custom', script });
  return rows;
}
