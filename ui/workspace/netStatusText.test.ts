import { describe, expect, it } from 'vitest';
import { netTooltip, pingText, trafficText } from './netStatusText';

describe('connection indicator texts', () => {
  it.each<[boolean, number | null, string]>([
    [true, null, '…'],
    [true, 12.34, '12.3 ms'],
    [true, 2.25, '2.3 ms'],
    [true, 1.05, '1.1 ms'],
    [true, 0, '0.0 ms'],
    [false, 40, 'No connection'],
    [false, null, 'No connection'],
  ])('connected %s, ping %s: %s', (connected, ping, text) => expect(pingText(connected, ping)).toBe(text));

  it.each([
    [1_536_000, 0, '1,500 / 0 Kb'],
    [512, 511, '1 / 0 Kb'],
    [1024 * 1234567, 1024 * 2.5, '1,234,567 / 3 Kb'],
  ])('traffic %i / %i: %s', (received, sent, text) => expect(trafficText(received, sent)).toBe(text));

  it('tooltips', () => {
    expect(netTooltip(true)).toBe('Connected to the trading server — round trip / traffic received / sent');
    expect(netTooltip(false)).toBe('No connection');
  });
});
