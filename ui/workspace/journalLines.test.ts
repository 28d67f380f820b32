import { expect, it } from 'vitest';
import { customIndicatorAddedLine, indicatorAddedLine, pictureSavedLine, scriptErrorLine } from './journalLines';

it.each([
  [indicatorAddedLine('Moving Average', 'EURUSD', 'H1'), 'indicator "Moving Average" added to EURUSD,H1'],
  [customIndicatorAddedLine('My "RSI"', 'XAUUSD', 'M15'), 'custom indicator "My "RSI"" added to XAUUSD,M15'],
  [scriptErrorLine('Breakout', 'Line 3: unknown name'), 'script "Breakout": Line 3: unknown name'],
  [pictureSavedLine('EURUSD_H1_2025-03-03-09-05.png'), 'screenshot EURUSD_H1_2025-03-03-09-05.png saved'],
])('%s', (line, expected) => expect(line).toBe(expected));
