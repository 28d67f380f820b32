import { ACCOUNT_FIXTURES } from './accountsFixture';
import { AuthService } from './auth';
import { runBots } from './bots';
import { CandleStore } from './candles';
import { initialMailbox, type MailState } from './content';
import { CopyTrading } from './copyTrading';
import { INSTRUMENTS } from './instruments';
import { Market } from './market';
import { ScriptPool, type ScriptPoolOptions } from './scriptPool';
import { ScriptStore } from './scripts';
import { TradingEngine } from './trading';
import { seedHistory } from './seedHistory';

/** One thread makes a 5,000-bar page in some 40 ms, so the terminal's eight first pages of 500 take about as long. */
const CANDLE_THREADS = 1;

/** Everything the simulated broker knows, with one reset back to the start. */
export class Simulator {
  readonly market: Market;
  readonly candles: CandleStore;
  readonly trading: TradingEngine;
  readonly auth: AuthService;
  readonly copy: CopyTrading;
  readonly scripts: ScriptStore;
  /** Threads that run scripts and expert evaluations; `close` ends them. */
  readonly scriptPool: ScriptPool;
  /**
   * The thread that makes candle pages, apart from the scripts' threads so that a client's runs at their limit
   * never hold up a chart's first page, nor callers paging far back the runs.
   */
  readonly candlePool: ScriptPool;
  readonly mailboxes = new Map<string, MailState[]>();
  private housekeepingTimer: NodeJS.Timeout | null = null;

  constructor(
    readonly seed: number,
    readonly now: () => number = Date.now,
    scriptPool: ScriptPoolOptions = {},
  ) {
    this.market = new Market(seed, now);
    this.candles = new CandleStore(seed, now(), this.startBids());
    this.trading = new TradingEngine(this.market, now);
    this.auth = new AuthService(now);
    this.copy = new CopyTrading(now);
    this.scripts = new ScriptStore(now);
    this.scriptPool = new ScriptPool(scriptPool);
    this.candlePool = new ScriptPool({ threads: CANDLE_THREADS, pagesPerCaller: scriptPool.pagesPerCaller });
    // Bars first, then the trading checks; the stream registers its own listener after these.
    this.market.onQuote((q) => this.candles.addQuote(q));
    this.market.onQuote((q) => this.trading.onQuote(q));
    this.resetAccounts();
  }

  /** Back to the initial state: prices, bars, accounts, passwords, tokens, scripts, copy trading, mail. */
  reset(): void {
    this.market.reset(this.seed);
    this.candles.reset(this.seed, this.now(), this.startBids());
    this.auth.reset();
    this.copy.reset();
    this.scripts.reset();
    this.resetAccounts();
  }

  /** Starts the random walk and the timed work (swaps). */
  start(): void {
    this.market.start();
    if (!this.housekeepingTimer) {
      this.housekeepingTimer = setInterval(() => void this.housekeeping(), 1000);
    }
  }

  /** Timed work: nightly swaps and the experts' bar-close runs; settles when the experts have acted. */
  async housekeeping(): Promise<void> {
    try {
      this.trading.housekeeping();
      await runBots(this);
    } catch (error) {
      console.error('sim-server: housekeeping failed', error);
    }
  }

  stop(): void {
    this.market.stop();
    if (this.housekeepingTimer) clearInterval(this.housekeepingTimer);
    this.housekeepingTimer = null;
  }

  /** Stops the timed work and ends the script and candle threads. */
  async close(): Promise<void> {
    this.stop();
    await Promise.all([this.scriptPool.close(), this.candlePool.close()]);
  }

  private startBids(): Map<string, number> {
    return new Map(INSTRUMENTS.map((s) => [s.symbol, this.market.quote(s.symbol)?.bid ?? s.price]));
  }

  private resetAccounts(): void {
    this.trading.reset();
    this.mailboxes.clear();
    const now = this.now();
    for (const f of ACCOUNT_FIXTURES) {
      const account = this.trading.addAccount(f.accountNo, f.balance, f.credit, f.leverage, f.currency);
      if (f.mode === 'live') {
        account.history.push(...seedHistory(f.accountNo, this.seed, now, (symbol, t) => this.candles.pathPrice(symbol, t)));
      }
      this.mailboxes.set(f.accountNo, initialMailbox(f.accountNo, `${f.firstName} ${f.lastName}`, f.mode === 'demo', now));
    }
  }
}
