// The three chart settings that every chart window shares, read back from storage entry by entry: the chart
// configuration, the indicator list and the chart-script list.

import { DEFAULT_CHART_CONFIG, completeChartConfig, type ChartConfig } from '../chart/constants';
import type { IndicatorInstance } from '../indicators/types';
import { newInstanceKey } from '../session/instanceKeys';
import type { ChartScript } from '../session/types';
import { isRecord, parseJson, uniqueEntries } from './storage';

export const CHART_CFG_KEY = 'qv_chart_cfg';
export const INDICATORS_KEY = 'qv_indicators';
export const CHART_SCRIPTS_KEY = 'qv_chart_scripts';

export type { IndicatorInstance };

/**
 * `qv_chart_cfg`: the stored options over the defaults, each option type-checked and each colour format-checked
 * (a missing key reads as an empty object); text that is not JSON gives the defaults. Keys the defaults do not
 * know stay as stored, so settings written by a newer version survive a run of this one.
 */
export function parseChartConfig(text: string | null): ChartConfig {
  if (text === null) return completeChartConfig({});
  const value = parseJson(text);
  if (!isRecord(value)) return completeChartConfig(DEFAULT_CHART_CONFIG);
  // Built by entries (not by assignment) so that a stored "__proto__" key stays a plain key.
  const unknownKeys = Object.fromEntries(Object.entries(value).filter(([key]) => !(key in DEFAULT_CHART_CONFIG)));
  return { ...unknownKeys, ...completeChartConfig(value) };
}

const isParamValue = (v: unknown): v is number | string =>
  typeof v === 'string' || (typeof v === 'number' && Number.isFinite(v));

function cleanParams(params: Record<string, unknown>): Record<string, number | string> {
  const clean: Record<string, number | string> = {};
  for (const [k, v] of Object.entries(params)) if (isParamValue(v)) clean[k] = v;
  return clean;
}

/**
 * `qv_indicators`: missing or unreadable gives the default list; a stored empty list stays empty. An entry needs
 * a key not seen before and an id; parameters that are neither text nor a finite number are left out, so they
 * take their field defaults. An id this version's registry lacks (one stored by another version) is kept: the
 * charts draw nothing for it, and the indicator list shows it so that it can be deleted.
 */
export function parseIndicators(
  text: string | null,
  defaults: readonly { key: string; id: string; params: Record<string, unknown> }[],
): IndicatorInstance[] {
  const list = uniqueEntries(parseJson(text), 'key', (entry, key): IndicatorInstance | null => {
    const { id } = entry;
    if (typeof id !== 'string' || id === '') return null;
    return { key, id, params: isRecord(entry.params) ? cleanParams(entry.params) : {} };
  });
  return list ?? defaults.map((d) => ({ key: d.key, id: d.id, params: cleanParams(d.params) }));
}

function readableInputs(inputs: Record<string, unknown>): Record<string, number | string | boolean> {
  const clean: Record<string, number | string | boolean> = {};
  for (const [title, value] of Object.entries(inputs)) if (isParamValue(value) || typeof value === 'boolean') clean[title] = value;
  return clean;
}

/**
 * `qv_chart_scripts`: missing or unreadable gives an empty list. An entry needs a key not seen before, a name
 * and a source text; inputs that are not a record become empty, and an input value that is neither a text, a
 * finite number nor a flag is left out, so the charts run that input with its default.
 */
export function parseChartScripts(text: string | null): ChartScript[] {
  const list = uniqueEntries(parseJson(text), 'key', (entry, key): ChartScript | null => {
    const { name, source } = entry;
    if (typeof name !== 'string' || typeof source !== 'string') return null;
    return { key, name, source, inputs: isRecord(entry.inputs) ? readableInputs(entry.inputs) : {} };
  });
  return list ?? [];
}

/**
 * The indicator list after the parameters dialog's OK: an instance with a key gets the new parameters in place;
 * a new one (only the registry id) is appended under a fresh key and returned as `added`.
 */
export function applyIndicatorParams(
  list: readonly IndicatorInstance[],
  ind: IndicatorInstance | { id: string },
  params: IndicatorInstance['params'],
  newKey: () => string = newInstanceKey,
): { list: IndicatorInstance[]; added: IndicatorInstance | null } {
  if ('key' in ind) return { list: list.map((i) => (i.key === ind.key ? { ...i, params } : i)), added: null };
  const added: IndicatorInstance = { key: newKey(), id: ind.id, params };
  return { list: [...list, added], added };
}
