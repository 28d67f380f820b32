import { randomUUID } from 'node:crypto';
import { INSTRUMENT_BY_SYMBOL, INSTRUMENTS, roundMoney, roundPrice, type InstrumentSpec } from './instruments';
import type { Market, Quote } from './market';
import { SimError, badRequest } from './errors';
import { lotsValue } from './validate';

// Hedging accounts: every order is its own position. Profit is worked out in the quote currency and turned into
// the account currency (USD) at the current rate; margin is fixed when a position opens.

export type Side = 'BUY' | 'SELL';
export type OrderType = 'MARKET' | 'LIMIT' | 'STOP';

/** Margin level (equity / used margin, per cent) at or below which positions are closed, biggest loss first. */
export const STOP_OUT_LEVEL = 50;
/**
 * How many times above or below the symbol's current price an order price, stop loss or take profit may lie.
 * Far beyond any trader's pending order or stop, it still refuses typos and numbers near the float limit, which
 * would turn into Infinity when rounded to the symbol's digits (and reach the terminal as null).
 */
export const PRICE_RANGE_FACTOR = 100;
/** Deals kept per account; the oldest go first. */
export const HISTORY_KEPT = 10000;
/** Open positions and pending orders per account. */
export const MAX_ORDERS = 500;
const DAY_MS = 86400000;
/** Swaps are booked at 22:00 UTC; the night to Thursday counts three times (the weekend). */
const ROLLOVER_HOUR_UTC = 22;

export interface PositionState {
  id: string;
  symbol: string;
  side: Side;
  type: OrderType;
  status: 'OPEN' | 'PENDING';
  lots: number;
  /** Fill price of an open position; order price of a pending one. */
  openPrice: number;
  openTime: number;
  sl: number;
  tp: number;
  /** Trailing-stop distance in points; 0 = none. */
  trailing: number;
  swap: number;
  /** Margin held, account money; 0 while pending. */
  margin: number;
  comment: string;
}

export interface HistoryDeal {
  id: string;
  symbol: string;
  side: Side;
  type: OrderType;
  lots: number;
  open_time: string;
  close_time: string;
  open_price: number;
  close_price: number | null;
  sl: number;
  tp: number;
  commission: number;
  swap: number;
  pnl: number;
  comment: string;
}

export interface AccountState {
  accountNo: string;
  currency: string;
  leverage: number;
  balance: number;
  credit: number;
  positions: PositionState[];
  history: HistoryDeal[];
}

export interface OrderInput {
  symbol: string;
  side: Side;
  type: OrderType;
  lots: number;
  price: number;
  sl: number;
  tp: number;
  trailing?: number;
  comment?: string;
}

export interface AccountSummary {
  account_no: string;
  balance: number;
  credit: number;
  equity: number;
  used_margin: number;
  free_margin: number;
  floating_pnl: number;
  margin_level: number | null;
  swap: number;
  currency: string;
  leverage: number;
}

/** Date-time text of the server's records: ISO 8601 in UTC, to the second. */
export function timeText(ms: number): string {
  return new Date(ms).toISOString().replace(/\.\d{3}Z$/, 'Z');
}

export function instrument(symbol: string): InstrumentSpec {
  const spec = INSTRUMENT_BY_SYMBOL.get(symbol);
  if (!spec) throw badRequest(`Unknown symbol: ${symbol}`);
  return spec;
}

const direction = (side: Side): number => (side === 'BUY' ? 1 : -1);

export class TradingEngine {
  readonly accounts = new Map<string, AccountState>();
  private nextRollover: number;

  constructor(
    private readonly market: Market,
    private readonly now: () => number = Date.now,
    private readonly newId: () => string = randomUUID,
  ) {
    this.nextRollover = nextRolloverAfter(this.now());
  }

  reset(): void {
    this.accounts.clear();
    this.nextRollover = nextRolloverAfter(this.now());
  }

  addAccount(accountNo: string, balance: number, credit: number, leverage: number, currency: string): AccountState {
    const account: AccountState = { accountNo, currency, leverage, balance, credit, positions: [], history: [] };
    this.accounts.set(accountNo, account);
    return account;
  }

  account(accountNo: string): AccountState {
    const account = this.accounts.get(accountNo);
    if (!account) throw new SimError(404, `Unknown account ${accountNo}`);
    return account;
  }

  // ---- money ----

  /** The price at which a position closes now: the bid for a buy, the ask for a sell. */
  closePrice(position: Pick<PositionState, 'symbol' | 'side'>): number {
    const q = this.market.quote(position.symbol);
    if (!q) return 0;
    return position.side === 'BUY' ? q.bid : q.ask;
  }

  /** Profit of `lots` of a position closed at `price`, in account money, rounded to cents. */
  profit(position: Pick<PositionState, 'symbol' | 'side' | 'openPrice'>, lots: number, price: number): number {
    const spec = instrument(position.symbol);
    const raw = (price - position.openPrice) * direction(position.side) * lots * spec.contractSize;
    return roundMoney(raw * this.market.usdRate(spec.quote));
  }

  marginFor(account: AccountState, symbol: string, lots: number, price: number): number {
    const spec = instrument(symbol);
    const leverage = Math.min(account.leverage, spec.leverage) || 1;
    return roundMoney((lots * spec.contractSize * price * this.market.usdRate(spec.quote)) / leverage);
  }

  summary(accountNo: string): AccountSummary {
    const account = this.account(accountNo);
    let floating = 0;
    let used = 0;
    let swap = 0;
    for (const p of account.positions) {
      if (p.status !== 'OPEN') continue;
      floating += this.profit(p, p.lots, this.closePrice(p));
      used += p.margin;
      swap += p.swap;
    }
    floating = roundMoney(floating);
    used = roundMoney(used);
    // Equity leaves swap out, as the terminal's live revaluation does; swap is booked when a position closes.
    const equity = roundMoney(account.balance + account.credit + floating);
    return {
      account_no: account.accountNo,
      balance: roundMoney(account.balance),
      credit: account.credit,
      equity,
      used_margin: used,
      free_margin: roundMoney(equity - used),
      floating_pnl: floating,
      margin_level: used > 0 ? Math.round((equity / used) * 10000) / 100 : null,
      swap: roundMoney(swap),
      currency: account.currency,
      leverage: account.leverage,
    };
  }

  /** The `Position` records of an account: open positions and pending orders in the order they were placed. */
  positionRecords(accountNo: string): Record<string, unknown>[] {
    return this.account(accountNo).positions.map((p) => {
      const spec = instrument(p.symbol);
      const current = this.closePrice(p);
      const record: Record<string, unknown> = {
        id: p.id,
        symbol: p.symbol,
        side: p.side,
        type: p.type,
        status: p.status,
        lots: p.lots,
        open_price: p.openPrice,
        open_time: timeText(p.openTime),
        current_price: current,
        sl: p.sl,
        tp: p.tp,
        trailing: p.trailing,
        swap: roundMoney(p.swap),
        pnl: p.status === 'OPEN' ? this.profit(p, p.lots, current) : 0,
        margin: p.margin,
        comment: p.comment,
      };
      // Only where price moves turn into dollars one to one may the terminal revalue with the bare contract
      // size; for other quote currencies it derives the size (conversion included) from our profit instead.
      if (spec.quote === 'USD') record.contract_size = spec.contractSize;
      return record;
    });
  }

  /** Closed deals of the last `days` days, oldest first. */
  historyRecords(accountNo: string, days: number): HistoryDeal[] {
    const since = this.now() - days * DAY_MS;
    return this.account(accountNo).history.filter((d) => Date.parse(d.close_time) >= since);
  }

  // ---- orders ----

  placeOrder(accountNo: string, order: OrderInput): PositionState {
    const account = this.account(accountNo);
    const spec = instrument(order.symbol);
    const quote = this.market.quote(order.symbol);
    if (!quote) throw new SimError(503, `No price for ${order.symbol}`);
    const lots = lotsValue(order.lots);
    const point = 10 ** -spec.digits;
    checkLevels(order.sl, order.tp, order.trailing ?? 0);
    checkPriceRange(spec, quote.bid, { price: order.price, 'stop loss': order.sl, 'take profit': order.tp });
    if (account.positions.length >= MAX_ORDERS) throw badRequest('Too many open positions and orders');

    if (order.type === 'MARKET') {
      const current = order.side === 'BUY' ? quote.ask : quote.bid;
      if (order.price > 0 && Math.abs(order.price - current) > spec.deviation * point + 1e-9) {
        throw new SimError(409, `Requote: ${order.symbol} is now ${current.toFixed(spec.digits)}`, order.symbol);
      }
      checkStops(order.side, order.side === 'BUY' ? quote.bid : quote.ask, order.sl, order.tp, spec.digits);
      const margin = this.marginFor(account, order.symbol, lots, current);
      const free = this.summary(accountNo).free_margin;
      if (margin > free) {
        throw badRequest(`Not enough money: the order needs ${margin.toFixed(2)} margin, free margin is ${free.toFixed(2)}`);
      }
      return this.open(account, order, spec, lots, { type: 'MARKET', status: 'OPEN', openPrice: current, margin });
    }

    if (!(order.price > 0)) throw badRequest('price is required for a pending order');
    const price = roundPrice(order.price, spec.digits);
    const reference = order.side === 'BUY' ? quote.ask : quote.bid;
    const wantsBelow = (order.side === 'BUY') === (order.type === 'LIMIT');
    if (wantsBelow ? price >= reference : price <= reference) {
      throw badRequest(
        `Invalid price: a ${order.side} ${order.type} order must be ${wantsBelow ? 'below' : 'above'} the ` +
          `${order.side === 'BUY' ? 'ask' : 'bid'} (${reference.toFixed(spec.digits)})`,
      );
    }
    checkStops(order.side, price, order.sl, order.tp, spec.digits);
    return this.open(account, order, spec, lots, { type: order.type, status: 'PENDING', openPrice: price, margin: 0 });
  }

  /**
   * Opens `count` market positions of `lots` each at the current prices, in turn over the symbols that have a
   * price, buys in one round over them and sells in the next: for tests and benchmarks that need an account with
   * more positions than a client may open. The per-account cap is not applied, and the account's credit grows
   * by the margin the positions hold, so that they neither are refused for money nor stop the account out.
   */
  openPositions(accountNo: string, count: number, lots: number): PositionState[] {
    const account = this.account(accountNo);
    const priced = INSTRUMENTS.flatMap((spec) => {
      const quote = this.market.quote(spec.symbol);
      return quote ? [{ spec, quote }] : [];
    });
    if (priced.length === 0) throw new SimError(503, 'No prices yet');
    const opened: PositionState[] = [];
    for (let i = 0; i < count; i++) {
      const { spec, quote } = priced[i % priced.length];
      const side: Side = Math.floor(i / priced.length) % 2 === 0 ? 'BUY' : 'SELL';
      const price = side === 'BUY' ? quote.ask : quote.bid;
      const margin = this.marginFor(account, spec.symbol, lots, price);
      account.credit = roundMoney(account.credit + margin);
      const order: OrderInput = { symbol: spec.symbol, side, type: 'MARKET', lots, price: 0, sl: 0, tp: 0 };
      opened.push(this.open(account, order, spec, lots, { type: 'MARKET', status: 'OPEN', openPrice: price, margin }));
    }
    return opened;
  }

  /** A new position or pending order with the order's stops, added to the account. */
  private open(
    account: AccountState,
    order: OrderInput,
    spec: InstrumentSpec,
    lots: number,
    how: Pick<PositionState, 'type' | 'status' | 'openPrice' | 'margin'>,
  ): PositionState {
    const position: PositionState = {
      id: this.newId(),
      symbol: order.symbol,
      side: order.side,
      ...how,
      lots,
      openTime: this.now(),
      sl: roundPrice(order.sl, spec.digits),
      tp: roundPrice(order.tp, spec.digits),
      trailing: order.trailing ?? 0,
      swap: 0,
      comment: order.comment ?? '',
    };
    account.positions.push(position);
    return position;
  }

  /**
   * Closes a whole position, or `lots` of it, always at the server's own price. `price` is what the client saw:
   * it only decides whether the close is requoted, as a market order's price does.
   */
  close(accountNo: string, orderId: string, lots?: number, price?: number): HistoryDeal {
    const account = this.account(accountNo);
    const position = findOrder(account, orderId);
    if (position.status !== 'OPEN') throw badRequest(`Order #${shortId(orderId)} is pending: cancel it instead`);
    if (price !== undefined && price > 0) {
      const spec = instrument(position.symbol);
      const current = this.closePrice(position);
      checkPriceRange(spec, current, { price });
      if (Math.abs(price - current) > spec.deviation * 10 ** -spec.digits + 1e-9) {
        throw new SimError(409, `Requote: ${position.symbol} is now ${current.toFixed(spec.digits)}`, position.symbol);
      }
    }
    if (lots === undefined || Math.abs(lots - position.lots) < 1e-9) return this.closePosition(account, position, '');
    const part = lotsValue(lots);
    if (part > position.lots) {
      throw badRequest(`Cannot close ${part.toFixed(2)} lots: the position holds ${position.lots.toFixed(2)}`);
    }
    return this.closePart(account, position, part);
  }

  cancel(accountNo: string, orderId: string): PositionState {
    const account = this.account(accountNo);
    const order = findOrder(account, orderId);
    if (order.status !== 'PENDING') throw badRequest(`Position #${shortId(orderId)} is open: close it instead`);
    account.positions.splice(account.positions.indexOf(order), 1);
    return order;
  }

  /** Changes stop loss and take profit (each only when given) and the trailing distance (only when given). */
  modify(accountNo: string, orderId: string, change: { sl?: number; tp?: number; trailing?: number }): PositionState {
    const account = this.account(accountNo);
    const position = findOrder(account, orderId);
    const spec = instrument(position.symbol);
    if (change.sl === undefined && change.tp === undefined && change.trailing === undefined) {
      throw badRequest('Nothing to change: send sl and tp, or trailing');
    }
    const sl = change.sl ?? position.sl;
    const tp = change.tp ?? position.tp;
    const trailing = change.trailing ?? position.trailing;
    checkLevels(sl, tp, trailing);
    // Only the levels sent are measured: a trailing change must not fail on a stop the market has since left.
    checkPriceRange(spec, this.market.quote(position.symbol)?.bid ?? position.openPrice, {
      'stop loss': change.sl ?? 0,
      'take profit': change.tp ?? 0,
    });
    const reference = position.status === 'OPEN' ? this.closePrice(position) : position.openPrice;
    if (change.sl !== undefined || change.tp !== undefined) checkStops(position.side, reference, sl, tp, spec.digits);
    position.sl = roundPrice(sl, spec.digits);
    position.tp = roundPrice(tp, spec.digits);
    position.trailing = trailing;
    if (position.status === 'OPEN') this.trail(position, spec);
    return position;
  }

  // ---- market events ----

  /** Pending triggers, trailing stops, stop loss and take profit of the quote's symbol, then stop-out. */
  onQuote(quote: Quote): void {
    const spec = INSTRUMENT_BY_SYMBOL.get(quote.symbol);
    if (!spec) return;
    for (const account of this.accounts.values()) {
      if (account.positions.length === 0) continue;
      for (const position of [...account.positions]) {
        if (position.symbol !== quote.symbol) continue;
        if (position.status === 'PENDING') this.maybeTrigger(account, position, quote);
        // An order filled by a price that is already past its stop loss or take profit closes on that same price.
        if (position.status === 'OPEN') this.checkExits(account, position, spec, quote);
      }
      this.checkStopOut(account);
    }
  }

  /** Books the nightly swaps that fell due up to now. */
  housekeeping(): void {
    const now = this.now();
    while (now >= this.nextRollover) {
      const weekday = new Date(this.nextRollover).getUTCDay();
      const nights = weekday === 3 ? 3 : 1;
      for (const account of this.accounts.values()) {
        for (const p of account.positions) {
          if (p.status !== 'OPEN') continue;
          const spec = instrument(p.symbol);
          p.swap = roundMoney(p.swap + p.lots * (p.side === 'BUY' ? spec.swapLong : spec.swapShort) * nights);
        }
      }
      this.nextRollover += DAY_MS;
    }
  }

  private maybeTrigger(account: AccountState, order: PositionState, quote: Quote): void {
    const price = order.side === 'BUY' ? quote.ask : quote.bid;
    const reached =
      order.side === 'BUY'
        ? order.type === 'LIMIT' ? price <= order.openPrice : price >= order.openPrice
        : order.type === 'LIMIT' ? price >= order.openPrice : price <= order.openPrice;
    if (!reached) return;
    const margin = this.marginFor(account, order.symbol, order.lots, price);
    if (margin > this.summary(account.accountNo).free_margin) {
      // Not enough money when the price came: the order is dropped, as a broker would.
      account.positions.splice(account.positions.indexOf(order), 1);
      return;
    }
    order.status = 'OPEN';
    order.openPrice = price;
    order.openTime = this.now();
    order.margin = margin;
  }

  private checkExits(account: AccountState, position: PositionState, spec: InstrumentSpec, quote: Quote): void {
    this.trail(position, spec, quote);
    const price = position.side === 'BUY' ? quote.bid : quote.ask;
    const slHit = position.sl > 0 && (position.side === 'BUY' ? price <= position.sl : price >= position.sl);
    const tpHit = position.tp > 0 && (position.side === 'BUY' ? price >= position.tp : price <= position.tp);
    if (slHit) this.closePosition(account, position, 'Auto closed by SL');
    else if (tpHit) this.closePosition(account, position, 'Auto closed by TP');
  }

  /** Moves the stop loss behind the price once the profit exceeds the trailing distance; it never moves back. */
  private trail(position: PositionState, spec: InstrumentSpec, quote = this.market.quote(position.symbol)): void {
    if (!quote || position.trailing <= 0) return;
    const distance = position.trailing * 10 ** -spec.digits;
    if (position.side === 'BUY') {
      if (quote.bid - position.openPrice < distance - 1e-12) return;
      const sl = roundPrice(quote.bid - distance, spec.digits);
      if (position.sl === 0 || sl > position.sl) position.sl = sl;
    } else {
      if (position.openPrice - quote.ask < distance - 1e-12) return;
      const sl = roundPrice(quote.ask + distance, spec.digits);
      if (position.sl === 0 || sl < position.sl) position.sl = sl;
    }
  }

  private checkStopOut(account: AccountState): void {
    for (;;) {
      const s = this.summary(account.accountNo);
      if (s.used_margin <= 0 || s.margin_level === null || s.margin_level > STOP_OUT_LEVEL) return;
      let worst: PositionState | null = null;
      let worstPnl = Number.POSITIVE_INFINITY;
      for (const p of account.positions) {
        if (p.status !== 'OPEN') continue;
        const pnl = this.profit(p, p.lots, this.closePrice(p));
        if (pnl < worstPnl) {
          worst = p;
          worstPnl = pnl;
        }
      }
      if (!worst) return;
      this.closePosition(account, worst, 'Auto closed by Stop Out');
    }
  }

  private closePosition(account: AccountState, position: PositionState, reason: string): HistoryDeal {
    const price = this.closePrice(position);
    const pnl = this.profit(position, position.lots, price);
    account.positions.splice(account.positions.indexOf(position), 1);
    return this.book(account, position, position.id, position.lots, price, pnl, position.swap, joinComment(position.comment, reason));
  }

  private closePart(account: AccountState, position: PositionState, lots: number): HistoryDeal {
    const price = this.closePrice(position);
    const pnl = this.profit(position, lots, price);
    const share = lots / position.lots;
    const swap = roundMoney(position.swap * share);
    const margin = roundMoney(position.margin * share);
    position.lots = Math.round((position.lots - lots) * 100) / 100;
    position.swap = roundMoney(position.swap - swap);
    position.margin = roundMoney(position.margin - margin);
    const comment = joinComment(position.comment, `Partial close of #${position.id}`);
    return this.book(account, position, this.newId(), lots, price, pnl, swap, comment);
  }

  private book(
    account: AccountState,
    position: PositionState,
    dealId: string,
    lots: number,
    price: number,
    pnl: number,
    swap: number,
    comment: string,
  ): HistoryDeal {
    account.balance = roundMoney(account.balance + pnl + swap);
    const deal: HistoryDeal = {
      id: dealId,
      symbol: position.symbol,
      side: position.side,
      type: position.type,
      lots,
      open_time: timeText(position.openTime),
      close_time: timeText(this.now()),
      open_price: position.openPrice,
      close_price: price,
      sl: position.sl,
      tp: position.tp,
      commission: 0,
      swap,
      pnl,
      comment,
    };
    account.history.push(deal);
    if (account.history.length > HISTORY_KEPT) account.history.splice(0, account.history.length - HISTORY_KEPT);
    return deal;
  }
}

function findOrder(account: AccountState, orderId: string): PositionState {
  const found = account.positions.find((p) => p.id === orderId);
  if (!found) throw badRequest(`Unknown order id: ${orderId}`);
  return found;
}

function shortId(id: string): string {
  return id.slice(0, 8);
}

function joinComment(existing: string, reason: string): string {
  if (!existing) return reason;
  return reason ? `${existing}|${reason}` : existing;
}

function checkLevels(sl: number, tp: number, trailing: number): void {
  if (!(sl >= 0)) throw badRequest('sl must be 0 or a positive price');
  if (!(tp >= 0)) throw badRequest('tp must be 0 or a positive price');
  if (!(Number.isInteger(trailing) && trailing >= 0 && trailing <= 100000)) {
    throw badRequest('trailing must be a whole number of points from 0 to 100000');
  }
}

/** Refuses each given price (0 stands for none) that is not within PRICE_RANGE_FACTOR of the market's `current`. */
function checkPriceRange(spec: InstrumentSpec, current: number, prices: Readonly<Record<string, number>>): void {
  // Bounds in the symbol's digits, so that the range the refusal names is the range that is checked.
  const low = Math.max(roundPrice(current / PRICE_RANGE_FACTOR, spec.digits), 10 ** -spec.digits);
  const high = roundPrice(current * PRICE_RANGE_FACTOR, spec.digits);
  for (const [what, value] of Object.entries(prices)) {
    if (value === 0 || (value >= low && value <= high)) continue;
    throw badRequest(
      `Invalid ${what}: ${value} is out of range for ${spec.symbol} (${low.toFixed(spec.digits)} to ${high.toFixed(spec.digits)})`,
    );
  }
}

/** Stops on the wrong side of the price they are measured from would fire at once: refused, as a broker does. */
export function checkStops(side: Side, reference: number, sl: number, tp: number, digits: number): void {
  const ref = reference.toFixed(digits);
  if (side === 'BUY') {
    if (sl > 0 && sl >= reference) throw badRequest(`Invalid stop loss: for a buy it must be below ${ref}`);
    if (tp > 0 && tp <= reference) throw badRequest(`Invalid take profit: for a buy it must be above ${ref}`);
  } else {
    if (sl > 0 && sl <= reference) throw badRequest(`Invalid stop loss: for a sell it must be above ${ref}`);
    if (tp > 0 && tp >= reference) throw badRequest(`Invalid take profit: for a sell it must be below ${ref}`);
  }
}

function nextRolloverAfter(now: number): number {
  const day = Math.floor(now / DAY_MS) * DAY_MS + ROLLOVER_HOUR_UTC * 3600000;
  return day > now ? day : day + DAY_MS;
}
