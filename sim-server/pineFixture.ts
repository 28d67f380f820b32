import { expect } from 'vitest';
import type { Bar } from './candles';
import { SimError } from './errors';
import { evaluatePine, type PineLimits } from './pine';

// Bars and helpers the interpreter's tests share.

// Closes that rise and fall in waves with a little noise, so averages, crosses and extremes all move.
export const bars: Bar[] = Array.from({ length: 400 }, (_, i) => {
  const c = 1.1 + Math.sin(i / 9) * 0.01 + ((i * 7919) % 13) * 0.0001;
  return { time: 1_700_000_000_000 + i * 60_000, o: c - 0.0003, h: c + 0.0006, l: c - 0.0007, c, v: 10 + (i % 5) };
});
export const closes = bars.map((b) => b.c);

export const script = (body: string, head = 'indicator("T")') => `//@version=5\n${head}\n${body}\n`;
export const run = (body: string, inputs: Record<string, unknown> = {}, limits?: PineLimits) =>
  evaluatePine(script(body), bars, inputs, { symbol: 'EURUSD', tf: 'M1' }, null, limits);
export const values = (body: string, inputs: Record<string, unknown> = {}) => run(body, inputs).plots[0].values;

export function refusal(fn: () => unknown): string {
  try {
    fn();
  } catch (error) {
    if (error instanceof SimError) {
      expect(error.status).toBe(400);
      return error.message;
    }
    throw error;
  }
  throw new Error('expected a refusal');
}
