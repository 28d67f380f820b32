import { ownValue } from '../session/ownValue';
import type { Tick } from '../session/types';

// The quote arithmetic of Market Watch and the order ticket: which symbols are listed, their direction style,
// their spread in points.

/** Symbols of the server's order whose quote has a bid above 0, in that order. */
export function listedSymbols(order: readonly string[], ticks: Readonly<Record<string, Tick>>): string[] {
  return order.filter((symbol) => (ownValue(ticks, symbol)?.bid ?? 0) > 0);
}

/** The style class of a direction: "up" above 0, "down" below 0, none otherwise. */
export function directionClass(direction: number | undefined): 'up' | 'down' | '' {
  if (direction === undefined) return '';
  return direction > 0 ? 'up' : direction < 0 ? 'down' : '';
}

/** Size of one point in price units: 10 to the power of minus the digits. */
export function pointOf(digits: number): number {
  return 10 ** -digits;
}

/** (ask - bid) in points, to the nearest whole number with halves going up; 0 for a quote that is not a number. */
export function spreadPoints(bid: number, ask: number, digits: number): number {
  const points = Math.round((ask - bid) * 10 ** digits);
  return Number.isFinite(points) && points !== 0 ? points : 0;
}
