import { describe, expect, it } from 'vitest';
import type { ChartScript, StudyReply } from '../session/types';
import {
  addChartScript,
  chartInputsOf,
  chartKeyOf,
  createRunSequence,
  deleteScriptQuestion,
  editorScriptOf,
  errorLineOf,
  indentAt,
  isStrategySource,
  libraryOpenName,
  lineCountOf,
  rekeyChartScript,
  runButtonLabel,
  runSummaryText,
  withChartInputs,
} from './editorLogic';

const entry = (key: string, inputs: Record<string, unknown> = {}): ChartScript => ({ key, name: key, source: 's', inputs });

describe('derived values', () => {
  it.each([
    ['', 1],
    ['a', 1],
    ['a\nb', 2],
    ['a\nb\n', 3],
  ])('%j has %i gutter rows', (source, rows) => expect(lineCountOf(source)).toBe(rows));

  it.each([
    ['Line 7: Undeclared identifier', 7],
    ['Line 12', 12],
    ['line 7: lower case', 0],
    ['Error at Line 7', 0],
    ['Line x', 0],
    [null, 0],
  ])('%j marks gutter row %i', (text, row) => expect(errorLineOf(text)).toBe(row));

  it.each([
    ['strategy("S")', true],
    ['  \tstrategy ("S")', true],
    ['indicator("I")\nif c\n    strategy.entry("L", strategy.long)', false],
    ['// strategy("S")\nindicator("I")', false],
    ['indicator("I")\nstrategy("S")', true],
  ])('%j is a strategy: %s', (source, strategy) => expect(isStrategySource(source)).toBe(strategy));

  it.each([
    [true, true, 'Running…'],
    [false, true, 'Backtest'],
    [false, false, 'Run'],
  ])('busy %s, strategy %s labels the run button %j', (busy, strategy, label) => expect(runButtonLabel(busy, strategy)).toBe(label));

  it('keys a script by its id, else by its trimmed name', () => {
    expect(chartKeyOf('42', ' x ')).toBe('42');
    expect(chartKeyOf(null, '  My RSI ')).toBe('My RSI');
  });

  it('opens library strategies without their suffix', () => {
    expect(libraryOpenName('SMA Crossover (strategy)')).toBe('SMA Crossover');
    expect(libraryOpenName('EMA Ribbon')).toBe('EMA Ribbon');
  });
});

describe('the Messages line', () => {
  const run: StudyReply = {
    kind: 'indicator', title: 'RSI OB/OS', overlay: false, inputs: [], times: [1, 2, 3], plots: [{ title: '', values: [], color: '', linewidth: 1, style: '' }],
    hlines: [], shapes: [], alerts: [{}, {}], alerts_fired: 2, trades: [], summary: null, warnings: [],
  };
  it.each([
    ['two alerts', run, '✓ RSI OB/OS: indicator, 1 plot(s), 3 bars of EURUSD H1, 2 alert(s) fired'],
    ['no alerts', { ...run, alerts: [], alerts_fired: 0 }, '✓ RSI OB/OS: indicator, 1 plot(s), 3 bars of EURUSD H1'],
    ['1,500 fired of which 1,000 kept', { ...run, alerts: Array(1000).fill({}), alerts_fired: 1500 }, '✓ RSI OB/OS: indicator, 1 plot(s), 3 bars of EURUSD H1, 1500 alert(s) fired'],
  ])('names title, kind, plots, bars and fired alerts: %s', (_name, result, line) => {
    expect(runSummaryText(result, 'EURUSD', 'H1')).toBe(line);
  });
});

describe('the chart-script list', () => {
  it('takes the inputs of an entry', () => {
    const list = [entry('a', { L: 5 }), entry('b')];
    expect(chartInputsOf(list, 'a')).toEqual({ L: 5 });
    expect(chartInputsOf(list, 'zz')).toEqual({});
  });

  it('stores applied inputs only in an entry that is there', () => {
    const list = [entry('a', { L: 5 })];
    expect(withChartInputs(list, 'a', { L: 9 })).toEqual([entry('a', { L: 9 })]);
    expect(withChartInputs(list, 'b', { L: 9 })).toBe(list);
  });

  it('moves the entry of a script saved under its name to its new id, once', () => {
    const list = [entry('My RSI', { L: 3 }), entry('x')];
    const moved = rekeyChartScript(list, 'My RSI', '77');
    expect(moved.map((s) => s.key)).toEqual(['x', '77']);
    expect(moved[1].inputs).toEqual({ L: 3 });
    expect(rekeyChartScript(moved, '77', '77')).toBe(moved);
    expect(rekeyChartScript(list, 'not there', '77')).toBe(list);
  });
});

describe('editing and replies', () => {
  it('replaces the selection by four blanks and puts the caret after them', () => {
    expect(indentAt('abcdef', 2, 4)).toEqual({ text: 'ab    ef', caret: 6 });
    expect(indentAt('ab', 2, 2)).toEqual({ text: 'ab    ', caret: 6 });
  });

  it('applies only the reply of the newest run', () => {
    const runs = createRunSequence();
    const first = runs.next();
    const second = runs.next();
    expect(runs.isLatest(first)).toBe(false);
    expect(runs.isLatest(second)).toBe(true);
  });
});

describe('deleteScriptQuestion', () => {
  it.each([
    ['My indicator', 'Delete "My indicator"? Bots using it are deleted too.'],
    // A stored name is the server's: control characters cannot fake a second line of the question.
    ['Trend\u0007\u2028OK?', 'Delete "TrendOK?"? Bots using it are deleted too.'],
    ['n'.repeat(100), `Delete "${'n'.repeat(80)}"? Bots using it are deleted too.`],
  ])('asks about %j', (name, question) => expect(deleteScriptQuestion(name)).toBe(question));
});

it('adding a chart script twice leaves one entry, moved to the end', () => {
  const a = { key: 'a', name: 'A', source: '', inputs: {} };
  const b = { key: 'b', name: 'B', source: '', inputs: {} };
  const list = addChartScript(addChartScript(addChartScript([], a), b), { ...a, source: 'new' });
  expect(list.map((s) => s.key)).toEqual(['b', 'a']);
  expect(list[1].source).toBe('new');
});

describe('a chart script opened in the script editor', () => {
  it.each([
    ['a saved script keeps its server id', { key: '42', name: 'Trend', source: '//t', inputs: {} }, { id: '42', name: 'Trend', source: '//t' }],
    ['a key equal to the name marks a script never saved', { key: 'Draft', name: 'Draft', source: '//d', inputs: {} }, { name: 'Draft', source: '//d' }],
  ])('%s', (_name, script, expected) => expect(editorScriptOf(script)).toEqual(expected));
});
