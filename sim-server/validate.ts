import { badRequest } from './errors';

// Readers of request members. Each refuses a missing or wrongly typed member with a 400 that names it, so that
// bad input never reaches the account state.

export type Body = Record<string, unknown>;

export function isObject(value: unknown): value is Body {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function text(body: Body, key: string, maxLength = 10000): string {
  const value = body[key];
  if (typeof value !== 'string') throw badRequest(`${key} must be a text`);
  if (value.length > maxLength) throw badRequest(`${key} is too long (at most ${maxLength} characters)`);
  return value;
}

export function optionalText(body: Body, key: string, maxLength = 10000): string | undefined {
  return body[key] === undefined || body[key] === null ? undefined : text(body, key, maxLength);
}

export function num(body: Body, key: string): number {
  const value = body[key];
  if (typeof value !== 'number' || !Number.isFinite(value)) throw badRequest(`${key} must be a number`);
  return value;
}

export function optionalNum(body: Body, key: string): number | undefined {
  return body[key] === undefined || body[key] === null ? undefined : num(body, key);
}

export function bool(body: Body, key: string): boolean {
  const value = body[key];
  if (typeof value !== 'boolean') throw badRequest(`${key} must be true or false`);
  return value;
}

/** An identifier sent as a text (numbers are accepted and read as their decimal text). */
export function id(body: Body, key: string): string {
  const value = body[key];
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  if (typeof value !== 'string' || value === '') throw badRequest(`${key} must be a non-empty text`);
  if (value.length > 200) throw badRequest(`${key} is too long`);
  return value;
}

/** A volume in lots: 0.01 to 100 in steps of 0.01. */
export function lotsValue(value: number, key = 'lots'): number {
  if (!(value >= 0.01 && value <= 100)) throw badRequest(`${key} must be between 0.01 and 100`);
  const hundredths = Math.round(value * 100);
  if (Math.abs(value * 100 - hundredths) > 1e-6) throw badRequest(`${key} must be a multiple of 0.01`);
  return hundredths / 100;
}
