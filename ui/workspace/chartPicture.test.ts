import { describe, expect, it } from 'vitest';
import { chartPictureFileName, pictureStamp } from './chartPicture';

describe('chart picture file name', () => {
  it.each<[string | undefined, string, string, string]>([
    ['EURUSD', 'H1', '2025-03-03T09:05:59.999Z', 'EURUSD_H1_2025-03-03-09-05.png'],
    [undefined, 'M15', '2025-12-31T23:59:00Z', 'chart_M15_2025-12-31-23-59.png'],
    ['US30.cash', 'D1', '2025-01-01T00:00:00Z', 'US30.cash_D1_2025-01-01-00-00.png'],
    ['BTC_USD-x', 'M1', '2025-01-01T00:00:00Z', 'BTC_USD-x_M1_2025-01-01-00-00.png'],
    ['../../etc/passwd', 'H1', '2025-01-01T00:00:00Z', '....etcpasswd_H1_2025-01-01-00-00.png'],
    ['A\\B:C*?"<>|/ D', 'H1', '2025-01-01T00:00:00Z', 'ABCD_H1_2025-01-01-00-00.png'],
    ['ÄÖÜ€', 'H1', '2025-01-01T00:00:00Z', 'chart_H1_2025-01-01-00-00.png'],
  ])('%j %s at %s', (symbol, tf, iso, name) => {
    expect(chartPictureFileName(symbol, tf, new Date(iso))).toBe(name);
  });

  it('uses UTC, not the local zone (tests run in Europe/Berlin)', () => {
    expect(pictureStamp(new Date(Date.UTC(2025, 6, 1, 22, 30)))).toBe('2025-07-01-22-30');
  });
});
