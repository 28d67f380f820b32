import { describe, expect, it } from 'vitest';
import { DEFAULT_CHART_COLORS, DEFAULT_CHART_CONFIG, type ChartConfig } from './constants';
import {
  applyEdit,
  cancelEdits,
  COLOR_SCHEMES,
  COMMON_OPTIONS,
  NOTHING_TOUCHED,
  resetEdit,
  SHOW_OPTIONS,
  touch,
  type PropertiesEdit,
} from './chartProperties';

/** Runs the dialog's edits against a shared configuration that may also change elsewhere between them. */
function session(opening: ChartConfig) {
  let shared = opening;
  let touched = NOTHING_TOUCHED;
  return {
    edit(e: PropertiesEdit) {
      shared = applyEdit(shared, e);
      touched = touch(touched, e);
    },
    elsewhere(patch: Partial<ChartConfig>) {
      shared = { ...shared, ...patch };
    },
    cancel: () => (shared = cancelEdits(shared, opening, touched)),
    shared: () => shared,
  };
}

describe('chart properties edits', () => {
  it('Cancel after several edits, Reset included, restores the opening configuration with its colours', () => {
    const opening: ChartConfig = { ...DEFAULT_CHART_CONFIG, grid: false, type: 'bars', colors: COLOR_SCHEMES['Color on white'] };
    const s = session(opening);
    s.edit({ options: { type: 'line' } });
    s.edit({ colors: COLOR_SCHEMES['Black on white'] });
    s.edit({ colors: { bg: '#123456' } });
    s.edit(resetEdit());
    s.edit({ options: { volumes: false } });
    expect(s.shared().type).toBe('candles');
    s.cancel();
    expect(s.shared()).toEqual(opening);
  });

  it('keeps a shortcut used while the dialog is open, on every edit and on Cancel', () => {
    const s = session(DEFAULT_CHART_CONFIG);
    s.edit({ colors: COLOR_SCHEMES['Black on white'] });
    s.elsewhere({ grid: false }); // Ctrl+G in the terminal
    s.edit({ options: { volumes: false } });
    expect(s.shared()).toMatchObject({ grid: false, volumes: false, colors: COLOR_SCHEMES['Black on white'] });
    s.cancel();
    expect(s.shared()).toEqual({ ...DEFAULT_CHART_CONFIG, grid: false });
  });

  it('Cancel puts back a touched key even when a shortcut changed it too', () => {
    const s = session(DEFAULT_CHART_CONFIG);
    s.edit({ options: { type: 'line' } });
    s.elsewhere({ type: 'bars' });
    s.cancel();
    expect(s.shared().type).toBe('candles');
  });

  it('completes a stored configuration that lacks options or colours with the defaults on the first edit', () => {
    const partial = { type: 'line', colors: { bg: '#ffffff' } } as unknown as ChartConfig;
    const next = applyEdit(partial, { options: { grid: false } });
    expect(next).toEqual({ ...DEFAULT_CHART_CONFIG, type: 'line', grid: false, colors: { ...DEFAULT_CHART_COLORS, bg: '#ffffff' } });
  });

  it('"Black on white" draws rising and falling bars alike in black', () => {
    const next = applyEdit(DEFAULT_CHART_CONFIG, { colors: COLOR_SCHEMES['Black on white'] });
    expect([next.colors.up, next.colors.down]).toEqual(['#000000', '#000000']);
    expect(COLOR_SCHEMES['Green on black']).toEqual(DEFAULT_CHART_COLORS);
  });

  it('never changes the configuration it was given', () => {
    const opening = { ...DEFAULT_CHART_CONFIG, colors: { ...DEFAULT_CHART_COLORS } };
    const copy = JSON.stringify(opening);
    applyEdit(opening, { options: { grid: false }, colors: { bg: '#111111' } });
    expect(JSON.stringify(opening)).toBe(copy);
  });
});

describe('chart properties rows', () => {
  // The texts a trader reads, typed here as plain ASCII so that a typographic look-alike is caught.
  it.each([
    ['ohlc', 'OHLC', 'Open, high, low and close of the last bar (or the bar under the crosshair) in the chart header'],
    ['dataWindow', 'Show data window', "Pop-up next to the crosshair with the bar's prices and indicator values"],
    ['countdown', 'Countdown to bar close', 'Time left until the current bar closes, under the Bid tag'],
    ['freeMove', 'Free chart movement', 'Drag the chart up and down as well as sideways'],
    ['history', 'Trade history', 'Show closed trades (last 3 months) as arrows on the chart'],
    ['oneClickBottom', 'One Click panel at the bottom', 'Show the one-click trading panel at the bottom of the chart'],
  ])('%s reads "%s" / "%s"', (key, label, about) => {
    const row = [...COMMON_OPTIONS, ...SHOW_OPTIONS].find(([k]) => k === key);
    expect(row).toEqual([key, label, about]);
  });

  it('has one row per option of the Common and Show tabs, each option once', () => {
    const keys = [...COMMON_OPTIONS, ...SHOW_OPTIONS].map(([k]) => k);
    expect(keys).toHaveLength(18);
    expect(new Set(keys).size).toBe(18);
  });
});
