// Reading and checking the number fields of the indicator parameters dialog. A number must be finite: a text
// such as "1e400" reads as Infinity, which JSON storage would turn into null and the charts into a broken
// indicator, so it is refused at entry instead of stored.
import type { IndicatorDefinition, IndicatorField, Params } from './types';

/**
 * The number to store for the text of a number input: for "int" fields the nearest whole number (halves
 * toward the larger), for "float" fields the number itself, 0 for an emptied input. Undefined when the text
 * does not read as a finite number: the value is refused and must not be stored.
 */
export function parseParamInput(kind: IndicatorField['kind'], text: string): number | undefined {
  const trimmed = text.trim();
  const value = trimmed === '' ? 0 : Number(trimmed);
  if (!Number.isFinite(value)) return undefined;
  // Math.round takes halves toward +Infinity, which is the rule here (14.5 → 15, −2.5 → −2).
  const stored = kind === 'int' ? Math.round(value) : value;
  return Object.is(stored, -0) ? 0 : stored;
}

/** Shift fields may be 0 or negative; other number fields must be above 0. Both must be finite. */
export function isParamAcceptable(field: IndicatorField, value: unknown): boolean {
  if (field.kind !== 'int' && field.kind !== 'float') return true;
  if (typeof value !== 'number' || !Number.isFinite(value)) return false;
  return field.k.toLowerCase().includes('shift') || value > 0;
}

/** Whether the dialog's "OK" may hand the params over: every number field holds an acceptable value. */
export function areParamsAcceptable(def: IndicatorDefinition, params: Params): boolean {
  return def.fields.every((field) => isParamAcceptable(field, params[field.k]));
}
