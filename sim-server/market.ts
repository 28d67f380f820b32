import { INSTRUMENTS, INSTRUMENT_BY_SYMBOL, USD_CONVERSION, roundPrice, type InstrumentSpec } from './instruments';
import { createRandom, normal } from './random';

// Live prices: a seeded random walk per symbol, in log space with a weak pull back to the start price so that a
// demo left running for days stays in a plausible range.

export interface Quote {
  symbol: string;
  bid: number;
  ask: number;
  /** Epoch milliseconds. */
  timestamp: number;
}

const SECONDS_PER_YEAR = 365 * 24 * 3600;
/** Short-term noise is livelier than the yearly figures suggest; this scales the per-quote moves. */
const TICK_NOISE = 2;
/** Half-life, in seconds, of the pull back to the start price. */
const REVERSION_HALF_LIFE_S = 3 * 86400;
/** How often the walk runs, in milliseconds. */
export const WALK_INTERVAL_MS = 100;

export type QuoteListener = (quote: Quote) => void;

export class Market {
  private readonly mids = new Map<string, number>();
  private readonly quotes = new Map<string, Quote>();
  private random: () => number;
  private timer: NodeJS.Timeout | null = null;
  private readonly listeners = new Set<QuoteListener>();
  paused = false;

  constructor(
    private seed: number,
    private readonly now: () => number = Date.now,
  ) {
    this.random = createRandom(seed);
    this.reset();
  }

  /** Back to the start prices and the start of the seeded sequence. */
  reset(seed = this.seed): void {
    this.seed = seed;
    this.random = createRandom(seed);
    this.paused = false;
    const t = this.now();
    for (const spec of INSTRUMENTS) {
      this.mids.set(spec.symbol, spec.price);
      this.quotes.set(spec.symbol, this.quoteFromMid(spec, spec.price, t));
    }
  }

  onQuote(listener: QuoteListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  quote(symbol: string): Quote | undefined {
    return this.quotes.get(symbol);
  }

  /** The snapshot object of the `ticks` operation: symbol to {bid, ask, timestamp}. */
  snapshot(): Record<string, { bid: number; ask: number; timestamp: number }> {
    const out: Record<string, { bid: number; ask: number; timestamp: number }> = {};
    for (const [symbol, q] of this.quotes) out[symbol] = { bid: q.bid, ask: q.ask, timestamp: q.timestamp };
    return out;
  }

  /** Value of one unit of `currency` in US dollars at the current mid price. */
  usdRate(currency: string): number {
    const conversion = USD_CONVERSION[currency];
    if (!conversion) return 1;
    const q = this.quotes.get(conversion.symbol);
    if (!q) return 1;
    const mid = (q.bid + q.ask) / 2;
    return conversion.invert ? 1 / mid : mid;
  }

  /** Sets a price exactly (test control and requote pushes); listeners see it as a normal quote. */
  setQuote(symbol: string, bid: number, ask: number): Quote {
    const spec = INSTRUMENT_BY_SYMBOL.get(symbol);
    if (!spec) throw new Error(`unknown symbol ${symbol}`);
    const quote: Quote = {
      symbol,
      bid: roundPrice(bid, spec.digits),
      ask: roundPrice(ask, spec.digits),
      timestamp: this.now(),
    };
    this.mids.set(symbol, (quote.bid + quote.ask) / 2);
    this.quotes.set(symbol, quote);
    this.emit(quote);
    return quote;
  }

  /** Sends the current quote of a symbol again, with a fresh time stamp. */
  republish(symbol: string): Quote | undefined {
    const q = this.quotes.get(symbol);
    if (!q) return undefined;
    const again = { ...q, timestamp: this.now() };
    this.quotes.set(symbol, again);
    this.emit(again);
    return again;
  }

  /** One run of the walk: each symbol moves with a probability that gives its quote rate. */
  step(intervalMs = WALK_INTERVAL_MS): void {
    const t = this.now();
    for (const spec of INSTRUMENTS) {
      const probability = Math.min(1, spec.ticksPerSec * (intervalMs / 1000));
      if (this.random() >= probability) continue;
      const mid = this.mids.get(spec.symbol) ?? spec.price;
      const dt = 1 / spec.ticksPerSec;
      const sigma = spec.vol * TICK_NOISE * Math.sqrt(dt / SECONDS_PER_YEAR);
      const theta = Math.LN2 / REVERSION_HALF_LIFE_S;
      const x = Math.log(mid / spec.price);
      const next = spec.price * Math.exp(x - theta * x * dt + sigma * normal(this.random));
      const quote = this.quoteFromMid(spec, next, t);
      const previous = this.quotes.get(spec.symbol);
      this.mids.set(spec.symbol, next);
      // A move smaller than a point leaves the quote as it was: no tick goes out.
      if (previous && previous.bid === quote.bid && previous.ask === quote.ask) continue;
      this.quotes.set(spec.symbol, quote);
      this.emit(quote);
    }
  }

  start(): void {
    if (this.timer) return;
    this.timer = setInterval(() => {
      if (!this.paused) this.step();
    }, WALK_INTERVAL_MS);
  }

  stop(): void {
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
  }

  private quoteFromMid(spec: InstrumentSpec, mid: number, timestamp: number): Quote {
    const point = 10 ** -spec.digits;
    const bid = roundPrice(mid - (spec.spread * point) / 2, spec.digits);
    const ask = roundPrice(bid + spec.spread * point, spec.digits);
    return { symbol: spec.symbol, bid, ask, timestamp };
  }

  private emit(quote: Quote): void {
    for (const listener of this.listeners) {
      try {
        listener(quote);
      } catch (error) {
        // One failing listener must neither stop the others nor end a long-running server.
        console.error('sim-server: quote listener failed', error);
      }
    }
  }
}
