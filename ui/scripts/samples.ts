// The scripts the terminal carries itself: the Code Base samples and the text of a new script. Each has the
// same layout: the version line, the declaration, one line per input, the computations, the plots and, in
// strategies, the two entry conditions; every line ends with a line feed.

export interface SampleScript {
  name: string;
  /** Display text of the Type column. */
  kind: 'Strategy' | 'Indicator';
  about: string;
  source: string;
}

export const SAMPLE_SCRIPTS: readonly SampleScript[] = [
  {
    name: 'Moving Average Cross',
    kind: 'Strategy',
    about: 'Buys when the fast moving average crosses above the slow one, sells on the cross below.',
    source:
      '//@version=5\n' +
      'strategy("Moving Average Cross", overlay=true)\n' +
      'fastLen = input.int(9, "Fast length")\n' +
      'slowLen = input.int(21, "Slow length")\n' +
      'fast = ta.sma(close, fastLen)\n' +
      'slow = ta.sma(close, slowLen)\n' +
      'plot(fast, "Fast", color=color.blue)\n' +
      'plot(slow, "Slow", color=color.orange)\n' +
      'if ta.crossover(fast, slow)\n' +
      '    strategy.entry("Long", strategy.long)\n' +
      'if ta.crossunder(fast, slow)\n' +
      '    strategy.entry("Short", strategy.short)\n',
  },
  {
    name: 'RSI Overbought / Oversold',
    kind: 'Indicator',
    about: 'RSI with 70 / 30 levels in its own window.',
    source:
      '//@version=5\n' +
      'indicator("RSI OB/OS", overlay=false)\n' +
      'length = input.int(14, "Length")\n' +
      'r = ta.rsi(close, length)\n' +
      'plot(r, "RSI", color=color.purple)\n' +
      'hline(70, "Overbought", color=color.red)\n' +
      'hline(30, "Oversold", color=color.green)\n',
  },
  {
    name: 'Bollinger Band Breakout',
    kind: 'Strategy',
    about: 'Enters long on a close above the upper band, short on a close below the lower band.',
    source:
      '//@version=5\n' +
      'strategy("Bollinger Breakout", overlay=true)\n' +
      'length = input.int(20, "Length")\n' +
      'mult = input.float(2.0, "Deviations")\n' +
      'basis = ta.sma(close, length)\n' +
      'dev = mult * ta.stdev(close, length)\n' +
      'plot(basis, "Basis", color=color.gray)\n' +
      'plot(basis + dev, "Upper", color=color.blue)\n' +
      'plot(basis - dev, "Lower", color=color.blue)\n' +
      'if close > basis + dev\n' +
      '    strategy.entry("Long", strategy.long)\n' +
      'if close < basis - dev\n' +
      '    strategy.entry("Short", strategy.short)\n',
  },
  {
    name: 'ATR Channel',
    kind: 'Indicator',
    about: 'Price channel 2 ATR around a 20-period EMA, useful for stops and targets.',
    source:
      '//@version=5\n' +
      'indicator("ATR Channel", overlay=true)\n' +
      'emaLen = input.int(20, "EMA length")\n' +
      'mult = input.float(2.0, "ATR multiplier")\n' +
      'mid = ta.ema(close, emaLen)\n' +
      'atr = ta.atr(14)\n' +
      'plot(mid, "Mid", color=color.orange)\n' +
      'plot(mid + mult * atr, "Upper", color=color.green)\n' +
      'plot(mid - mult * atr, "Lower", color=color.red)\n',
  },
  {
    name: 'MACD Cross',
    kind: 'Strategy',
    about: 'Trades the MACD line crossing its signal line.',
    source:
      '//@version=5\n' +
      'strategy("MACD Cross", overlay=false)\n' +
      '[macdLine, signalLine, hist] = ta.macd(close, 12, 26, 9)\n' +
      'plot(macdLine, "MACD", color=color.blue)\n' +
      'plot(signalLine, "Signal", color=color.orange)\n' +
      'if ta.crossover(macdLine, signalLine)\n' +
      '    strategy.entry("Long", strategy.long)\n' +
      'if ta.crossunder(macdLine, signalLine)\n' +
      '    strategy.entry("Short", strategy.short)\n',
  },
];

/** The text of a new script, which the editor names "My indicator". */
export const DEFAULT_SCRIPT_SOURCE =
  '//@version=5\n' +
  'indicator("My indicator", overlay=true)\n' +
  'length = input.int(20, "Length")\n' +
  'plot(ta.sma(close, length), "SMA", color=color.orange)\n';

export const DEFAULT_SCRIPT_NAME = 'My indicator';
