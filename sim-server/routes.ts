import type { TokenInfo } from './auth';
import { isTimeframe, MAX_CANDLES_PER_PAGE, type Timeframe } from './candles';
import { analysisItems, calendarEvents, mailRecord, newsItems, notificationRecord } from './content';
import { SimError, badRequest } from './errors';
import { INSTRUMENTS } from './instruments';
import { MAX_SCRIPT_BARS, MAX_SCRIPT_BYTES } from './pine';
import { jobBars } from './scriptJob';
import { LIBRARY } from './scripts';
import { scriptJob } from './scriptPool';
import { MAX_REPLY_BYTES } from './scriptReply';
import type { Simulator } from './simulator';
import { instrument, timeText, type OrderType, type Side } from './trading';
import { bool, id, isObject, lotsValue, num, optionalNum, optionalText, text, type Body } from './validate';

// The endpoint table of the trading server: one entry per method and path, with who may call it.

/** public: no token; read: any valid token; change: a token of a master (not investor) login. */
export type Access = 'public' | 'read' | 'change';

export interface RouteContext {
  sim: Simulator;
  body: Body;
  query: URLSearchParams;
  /** Present on every route but the public ones. */
  session: TokenInfo;
  /** Who sent the request, by its address: all that tells callers apart on the public routes. */
  caller: string;
}

export interface Route {
  access: Access;
  handle: (ctx: RouteContext) => unknown;
}

export const READ_ONLY_REFUSAL =
  'This login is read-only (investor password): trading and changes are not allowed';

const HISTORY_DAYS: Readonly<Record<string, number>> = { month: 30, '3m': 90 };

function symbolOf(value: string): string {
  const symbol = value.trim().toUpperCase();
  instrument(symbol);
  return symbol;
}

function sideOf(value: string): Side {
  const side = value.toUpperCase();
  if (side !== 'BUY' && side !== 'SELL') throw badRequest('side must be BUY or SELL');
  return side;
}

function orderTypeOf(value: string): OrderType {
  const type = value.toUpperCase();
  if (type !== 'MARKET' && type !== 'LIMIT' && type !== 'STOP') throw badRequest('type must be MARKET, LIMIT or STOP');
  return type;
}

function timeframeOf(value: unknown): Timeframe {
  if (!isTimeframe(value)) throw badRequest('tf must be one of M1, M5, M15, M30, H1, H4, D1, W1, MN');
  return value;
}

/** Whole number from a query parameter, within bounds; `fallback` when absent. */
function queryInt(query: URLSearchParams, key: string, fallback: number, min: number, max: number): number {
  const raw = query.get(key);
  if (raw === null || raw === '') return fallback;
  if (!/^\d+$/.test(raw)) throw badRequest(`${key} must be a whole number`);
  const value = Number(raw);
  if (value < min || value > max) throw badRequest(`${key} must be between ${min} and ${max}`);
  return value;
}

/**
 * Whose runs a login's runs count with: a client's master logins share one limit and its read-only (investor)
 * logins another, so that runs of a login that only views can never hold up or refuse the owner's.
 */
export function runShare(session: TokenInfo): string {
  return session.readOnly ? `${session.clientId} read-only` : session.clientId;
}

function mailbox(ctx: RouteContext) {
  return ctx.sim.mailboxes.get(ctx.session.accountNo) ?? [];
}

function accountType(sim: Simulator, accountNo: string): string {
  return sim.auth.fixture(accountNo)?.mode === 'demo' ? 'Demo' : 'Live';
}

/**
 * Accounts whose experts, logs and subscriptions the login sees: every account of its client for a master login
 * (the terminal lists them with their account numbers), only its own for an investor login.
 */
function visibleAccountNos(ctx: Pick<RouteContext, 'sim' | 'session'>): string[] {
  return ctx.sim.auth.visibleAccounts(ctx.session).map((f) => f.accountNo);
}

/** The account named in a copy-trading request must be one of the login's own (403), and a live one (400). */
function liveOwnAccount(ctx: RouteContext, accountNo: string, what: string): void {
  const own = ctx.sim.auth.visibleAccounts(ctx.session).find((f) => f.accountNo === accountNo);
  if (!own) throw new SimError(403, `Account ${accountNo} does not belong to this login`);
  if (own.mode === 'demo') throw badRequest(`Demo accounts can't ${what} — use a live account`);
}

export const ROUTES: Readonly<Record<string, Route>> = {
  'POST /api/v1/auth/login': {
    access: 'public',
    handle: ({ sim, body }) => {
      const login = body.login !== undefined ? text(body, 'login', 200) : text(body, 'email', 200);
      const password = text(body, 'password', 200);
      const totp = optionalText(body, 'totp', 20) ?? '';
      return sim.auth.login(login, password, totp.trim());
    },
  },
  'GET /api/v1/market/instruments': {
    access: 'public',
    handle: () =>
      INSTRUMENTS.map((s) => ({
        symbol: s.symbol,
        name: s.name,
        digits: s.digits,
        leverage: s.leverage,
        contract_size: s.contractSize,
        currency: s.quote,
        spread: s.spread,
        swap_long: s.swapLong,
        swap_short: s.swapShort,
      })),
  },
  'GET /api/v1/market/ticks': { access: 'read', handle: ({ sim }) => sim.market.snapshot() },
  'GET /api/v1/market/candles': {
    access: 'public',
    handle: ({ sim, query, caller }) => {
      const symbolText = query.get('symbol');
      if (!symbolText) throw badRequest('symbol is required');
      const symbol = symbolOf(symbolText);
      const tf = timeframeOf(query.get('tf'));
      const limit = queryInt(query, 'limit', 500, 1, MAX_CANDLES_PER_PAGE);
      const beforeText = query.get('before');
      let before: number | undefined;
      if (beforeText !== null && beforeText !== '' && beforeText !== '0') {
        if (!/^\d+(\.\d+)?$/.test(beforeText)) throw badRequest('before must be a time in epoch milliseconds');
        before = Number(beforeText);
        // A time in seconds is taken as such, as the terminal does with bar times.
        if (before <= 1e11) before *= 1000;
      }
      // The older history of a page is derived on a thread of its own, where its reply is written too.
      const page = sim.candles.page(symbol, tf, limit, before);
      if (!page) return [];
      return sim.candlePool.candles(caller, { kind: 'candles', bars: jobBars(symbol, tf, page, sim.candles.origin(symbol)) });
    },
  },
  'GET /api/v1/account': {
    access: 'read',
    handle: ({ sim, session }) => {
      const f = sim.auth.fixture(session.accountNo);
      return {
        ...sim.trading.summary(session.accountNo),
        name: f ? `${f.firstName} ${f.lastName}` : '',
        mode: f?.mode ?? 'live',
        read_only: session.readOnly,
        stop_out_level: 50,
      };
    },
  },
  'GET /api/v1/positions': { access: 'read', handle: ({ sim, session }) => sim.trading.positionRecords(session.accountNo) },
  'GET /api/v1/history': {
    access: 'read',
    handle: ({ sim, session, query }) => {
      const range = query.get('range') ?? 'month';
      const days = HISTORY_DAYS[range];
      if (days === undefined) throw badRequest('range must be month or 3m');
      return sim.trading.historyRecords(session.accountNo, days);
    },
  },
  'GET /api/v1/mail': {
    access: 'read',
    handle: (ctx) => mailbox(ctx).filter((m) => m.kind === 'mail').map(mailRecord),
  },
  'GET /api/v1/notifications': {
    access: 'read',
    handle: (ctx) => mailbox(ctx).filter((m) => m.kind === 'notification').map(notificationRecord),
  },
  'POST /api/v1/messages/read': {
    access: 'change',
    handle: (ctx) => {
      const messageId = id(ctx.body, 'message_id');
      const message = mailbox(ctx).find((m) => m.id === messageId);
      if (!message) throw badRequest(`Unknown message id: ${messageId}`);
      if (!message.read_at) message.read_at = timeText(ctx.sim.now());
      return { id: message.id, read_at: message.read_at };
    },
  },
  'GET /api/v1/calendar': { access: 'public', handle: ({ sim }) => calendarEvents(sim.now(), sim.seed) },
  'GET /api/v1/news': { access: 'public', handle: ({ sim }) => newsItems(sim.now()) },
  'GET /api/v1/analysis': { access: 'public', handle: ({ sim }) => analysisItems(sim.now()) },
  'POST /api/v1/orders': {
    access: 'change',
    handle: ({ sim, body, session }) => {
      const order = {
        symbol: symbolOf(text(body, 'symbol', 40)),
        side: sideOf(text(body, 'side', 10)),
        type: orderTypeOf(text(body, 'type', 10)),
        lots: num(body, 'lots'),
        price: optionalNum(body, 'price') ?? 0,
        sl: optionalNum(body, 'sl') ?? 0,
        tp: optionalNum(body, 'tp') ?? 0,
        trailing: optionalNum(body, 'trailing'),
      };
      if (order.price < 0) throw badRequest('price must not be negative');
      const p = sim.trading.placeOrder(session.accountNo, order);
      return { id: p.id, order_id: p.id, status: p.status, price: p.openPrice };
    },
  },
  'POST /api/v1/orders/modify': {
    access: 'change',
    handle: ({ sim, body, session }) => {
      const orderId = id(body, 'order_id');
      const change = { sl: optionalNum(body, 'sl'), tp: optionalNum(body, 'tp'), trailing: optionalNum(body, 'trailing') };
      const p = sim.trading.modify(session.accountNo, orderId, change);
      return { id: p.id, sl: p.sl, tp: p.tp, trailing: p.trailing };
    },
  },
  'POST /api/v1/orders/close': {
    access: 'change',
    handle: ({ sim, body, session }) => {
      const orderId = id(body, 'order_id');
      const lots = optionalNum(body, 'lots');
      const price = optionalNum(body, 'price');
      if (price !== undefined && price < 0) throw badRequest('price must not be negative');
      // Closing is done at the server's price; the client's price only tells what it saw (requote check).
      const deal = sim.trading.close(session.accountNo, orderId, lots === 0 ? undefined : lots, price);
      return { id: deal.id, close_price: deal.close_price, pnl: deal.pnl };
    },
  },
  'POST /api/v1/orders/cancel': {
    access: 'change',
    handle: ({ sim, body, session }) => {
      const order = sim.trading.cancel(session.accountNo, id(body, 'order_id'));
      return { id: order.id, status: 'CANCELLED' };
    },
  },
  'GET /api/v1/accounts': {
    access: 'read',
    handle: ({ sim, session }) =>
      sim.auth.visibleAccounts(session).map((f) => ({
        account_no: f.accountNo,
        type: accountType(sim, f.accountNo),
        name: `${f.firstName} ${f.lastName}`,
        currency: f.currency,
      })),
  },
  'GET /api/v1/accounts/readonly-password': {
    access: 'read',
    handle: ({ sim, session }) =>
      sim.auth.visibleAccounts(session).map((f) => ({
        account_no: f.accountNo,
        type: accountType(sim, f.accountNo),
        has_readonly: sim.auth.hasReadonlyPassword(f.accountNo),
      })),
  },
  'POST /api/v1/accounts/readonly-password': {
    access: 'change',
    handle: ({ sim, body, session }) => ({
      message: sim.auth.setReadonlyPassword(
        session,
        id(body, 'account_no'),
        text(body, 'current_password', 200),
        text(body, 'password', 200),
      ),
    }),
  },
  'POST /api/v1/account/password': {
    access: 'change',
    handle: ({ sim, body, session }) => ({
      message: sim.auth.setMasterPassword(session, id(body, 'account_no'), text(body, 'new_password', 200)),
    }),
  },
  'GET /api/v1/scripts': { access: 'read', handle: ({ sim, session }) => sim.scripts.list(session.clientId) },
  'POST /api/v1/scripts': {
    access: 'change',
    handle: ({ sim, body, session }) => {
      const scriptId = body.id === undefined || body.id === null ? undefined : id(body, 'id');
      return { id: sim.scripts.save(session.clientId, scriptId, text(body, 'name', 200), text(body, 'source', MAX_SCRIPT_BYTES)) };
    },
  },
  'POST /api/v1/scripts/delete': {
    access: 'change',
    handle: ({ sim, body, session }) => {
      sim.scripts.delete(session.clientId, id(body, 'id'));
      return { ok: true };
    },
  },
  'GET /api/v1/scripts/library': { access: 'public', handle: () => LIBRARY.map((s) => ({ ...s })) },
  'POST /api/v1/scripts/run': {
    access: 'read',
    handle: async ({ sim, body, session }) => {
      const source = text(body, 'source', MAX_SCRIPT_BYTES);
      const symbol = symbolOf(text(body, 'symbol', 40));
      const tf = timeframeOf(body.tf);
      const limitValue = optionalNum(body, 'limit') ?? 500;
      if (!Number.isInteger(limitValue) || limitValue < 1 || limitValue > MAX_SCRIPT_BARS) {
        throw badRequest(`limit must be a whole number from 1 to ${MAX_SCRIPT_BARS}`);
      }
      const inputs = body.inputs === undefined || body.inputs === null ? {} : body.inputs;
      if (!isObject(inputs)) throw badRequest('inputs must be an object');
      // The same bars the candles operation serves, so result times equal the chart's bar times.
      const job = { ...scriptJob(sim, source, inputs, symbol, tf, limitValue), kind: 'study' as const, maxReplyBytes: MAX_REPLY_BYTES };
      return sim.scriptPool.run(runShare(session), job);
    },
  },
  'GET /api/v1/bots': {
    access: 'read',
    handle: (ctx) => ctx.sim.scripts.botList(ctx.session.clientId, visibleAccountNos(ctx)),
  },
  'POST /api/v1/bots': {
    access: 'change',
    handle: ({ sim, body, session }) => {
      const inputs = body.inputs === undefined || body.inputs === null ? {} : body.inputs;
      if (!isObject(inputs)) throw badRequest('inputs must be an object');
      const botId = sim.scripts.createBot(
        session.clientId,
        session.accountNo,
        id(body, 'script_id'),
        symbolOf(text(body, 'symbol', 40)),
        timeframeOf(body.tf),
        lotsValue(num(body, 'lots')),
        inputs,
      );
      return { id: botId };
    },
  },
  'POST /api/v1/bots/state': {
    access: 'change',
    handle: ({ sim, body, session }) => {
      sim.scripts.setActive(session.clientId, id(body, 'id'), bool(body, 'active'));
      return { ok: true };
    },
  },
  'POST /api/v1/bots/delete': {
    access: 'change',
    handle: ({ sim, body, session }) => {
      sim.scripts.deleteBot(session.clientId, id(body, 'id'));
      return { ok: true };
    },
  },
  'GET /api/v1/bots/logs': {
    access: 'read',
    handle: (ctx) => {
      const botId = ctx.query.get('id');
      if (!botId) throw badRequest('id is required');
      return ctx.sim.scripts.findBot(ctx.session.clientId, botId, visibleAccountNos(ctx)).log.map((e) => ({ ...e }));
    },
  },
  'GET /api/v1/copy/strategies': { access: 'public', handle: ({ sim }) => sim.copy.strategies.map((s) => ({ ...s })) },
  'GET /api/v1/copy/following': {
    access: 'read',
    handle: (ctx) => ctx.sim.copy.following(ctx.session.clientId, visibleAccountNos(ctx)),
  },
  'POST /api/v1/copy/follow': {
    access: 'change',
    handle: (ctx) => {
      const accountNo = id(ctx.body, 'account_no');
      const strategyId = id(ctx.body, 'strategy_id');
      const multiplier = num(ctx.body, 'multiplier');
      liveOwnAccount(ctx, accountNo, 'copy strategies');
      ctx.sim.copy.follow(ctx.session.clientId, strategyId, accountNo, multiplier);
      return { ok: true };
    },
  },
  'POST /api/v1/copy/unfollow': {
    access: 'change',
    handle: ({ sim, body, session }) => {
      sim.copy.unfollow(session.clientId, id(body, 'strategy_id'));
      return { ok: true };
    },
  },
  'GET /api/v1/copy/my-strategies': {
    access: 'read',
    handle: (ctx) => ctx.sim.copy.myStrategies(visibleAccountNos(ctx)).map((p) => ({ ...p })),
  },
  'POST /api/v1/copy/provider/register': {
    access: 'change',
    handle: (ctx) => {
      const { body } = ctx;
      const accountNo = id(body, 'account_no');
      const name = text(body, 'name', 200);
      const description = optionalText(body, 'description', 5000) ?? '';
      const profitShare = num(body, 'profit_share');
      const minDeposit = num(body, 'min_deposit');
      liveOwnAccount(ctx, accountNo, 'be listed');
      return { message: ctx.sim.copy.apply(accountNo, name, description, profitShare, minDeposit) };
    },
  },
  'POST /api/v1/copy/provider/pause': {
    access: 'change',
    handle: (ctx) => {
      ctx.sim.copy.pause(visibleAccountNos(ctx), id(ctx.body, 'strategy_id'), bool(ctx.body, 'active'));
      return { ok: true };
    },
  },
};

/** Paths the table knows, whatever the method (a wrong method then gets 405, not 404). */
export const KNOWN_PATHS: ReadonlySet<string> = new Set(Object.keys(ROUTES).map((k) => k.slice(k.indexOf(' ') + 1)));

export function findRoute(method: string, path: string): Route | undefined {
  return ROUTES[`${method} ${path}`];
}

export { SimError };
