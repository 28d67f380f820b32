import type { Shape } from '../ui/indicators/types';
import type { Bar } from './candles';
import { SimError } from './errors';
import { DEFAULT_LIMITS, type PineLimits } from './pineLimits';
import { Run } from './pineRun';
import { PineError, parseProgram, type Program } from './pineSyntax';

export { DEFAULT_LIMITS, MAX_SCRIPT_BARS, MAX_SCRIPT_BYTES, type PineLimits } from './pineLimits';

// The script interpreter. A script is parsed once into statements, then run bar by bar, oldest bar first, the way
// the dialect defines it: every bar executes the script from the top; variables keep their history per bar, `var`
// variables keep their value across bars, and every call of a ta.* function or of a user function keeps its own
// state (a function called from two places keeps two states). Nothing of the script is ever turned into code:
// the statements are walked (pineSyntax.ts reads the text, pineRun.ts runs it, pineBuiltins.ts holds the
// functions of the dialect).
//
// A run is bounded where its work happens: operations (every expression, statement and window step counts),
// wall time, iterations of one loop on one bar, the nesting and the number of function instances, expression
// and block nesting in the parser. Going over any limit ends the run with a 400 "Line n: ..." refusal, so one
// script can never hold the server's single thread for long.

export interface PineInput {
  title: string;
  kind: string;
  value: unknown;
  options?: unknown[];
}

export interface PinePlot {
  title: string;
  values: (number | null)[];
  color: string;
  linewidth: number;
  style: string;
  colors?: string[];
}

/** A marker, in the form the terminal's result renderer reads. */
export type PineShape = Shape;

export interface PineSignal {
  bar: number;
  kind: 'entry' | 'close' | 'close_all' | 'exit';
  id: string;
  long: boolean;
  /** For exits: the entry the exit belongs to ('' for any) and its price levels (NaN when not given). */
  fromEntry?: string;
  stop?: number;
  limit?: number;
  /** For exits given in ticks: distances from the entry price, in ticks (NaN when not given). */
  profitTicks?: number;
  lossTicks?: number;
}

export interface PineOutput {
  kind: 'indicator' | 'strategy';
  title: string;
  overlay: boolean;
  inputs: PineInput[];
  plots: PinePlot[];
  hlines: { price: number; title: string; color: string }[];
  shapes: PineShape[];
  alerts: { time: number; title: string; message: string }[];
  /** Alerts fired during the run, also those past the ones kept in `alerts`. */
  alertsFired: number;
  signals: PineSignal[];
  warnings: string[];
  /** Lines written by log.info, log.warning and log.error, oldest first. */
  logs: { time: number; level: string; message: string }[];
}

/** What a strategy sees of its back-test while it runs, and where its orders go. */
export interface PineBroker {
  /** Called before the script runs on bar `i`: orders of the bar before are filled at this bar's open. */
  startBar(i: number): void;
  order(signal: PineSignal): void;
  /** Signed lots of the open position (above 0 long, below 0 short), its price and the closed-trade figures. */
  position(): PinePosition;
}

export interface PinePosition {
  size: number;
  avgPrice: number;
  openProfit: number;
  netProfit: number;
  closedTrades: number;
  openTrades: number;
  winTrades: number;
  lossTrades: number;
}

export interface PineContext {
  symbol?: string;
  tf?: string;
  /** The symbol's smallest price step (10^-digits); ticks of strategy.exit are counted in it. */
  mintick?: number;
  /** Hears each line the run reaches, so that a watchdog that ends a run can still name its line. */
  onLine?: (line: number) => void;
}

export function evaluatePine(
  source: string,
  bars: readonly Bar[],
  inputValues: Record<string, unknown>,
  context: PineContext = {},
  broker: PineBroker | null = null,
  limits: PineLimits = DEFAULT_LIMITS,
): PineOutput {
  let currentLine = 1;
  const refuse = (error: unknown): never => {
    if (error instanceof PineError) throw new SimError(400, `Line ${error.line || currentLine}: ${error.message}`);
    // A stack overflow cannot happen within the limits; should one still happen it is the script's failure.
    if (error instanceof RangeError) throw new SimError(400, `Line ${currentLine}: the script nests too deeply`);
    throw error;
  };
  let program: Program;
  try {
    program = parseProgram(source);
  } catch (error) {
    return refuse(error);
  }
  try {
    const { onLine } = context;
    const lineSeen = onLine
      ? (line: number) => {
          currentLine = line;
          onLine(line);
        }
      : (line: number) => (currentLine = line);
    return new Run(program, bars, inputValues, context, broker, limits, lineSeen).execute();
  } catch (error) {
    return refuse(error);
  }
}
