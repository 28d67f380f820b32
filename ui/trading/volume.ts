import { readDecimal } from '../session/decimalText';
import { roundHundredths } from './format';

// Volumes in lots typed by the user. The field keeps the text as typed (so "0.5" can be typed into an empty
// field one character at a time); the value is worked out when it is used, and the text tidied when the field
// loses focus.

/** The smallest volume and the volume step, in lots. */
export const MIN_LOTS = 0.01;

/** The one-click volume: the text rounded to hundredths, and 0.01 when that is less (empty and 0 included). */
export function oneClickVolume(text: string): number {
  const lots = roundHundredths(readDecimal(text));
  return lots < MIN_LOTS ? MIN_LOTS : lots;
}

/** The order ticket's volume: the text rounded to hundredths; 0 or less is refused by the ticket. */
export function ticketLots(text: string): number {
  return roundHundredths(readDecimal(text));
}

/**
 * The ticket's volume text once the field loses focus: the value it stands for with two decimals, or the text
 * as typed when it stands for no volume, so the user sees what was refused.
 */
export function tidyTicketVolume(text: string): string {
  const lots = ticketLots(text);
  return lots > 0 ? lots.toFixed(2) : text;
}
