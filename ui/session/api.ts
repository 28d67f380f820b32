import * as v from 'valibot';
import { readCandleBytes, replyText } from './candleReader';
import { candleRecords } from './candles';
import { REPLY_SCHEMAS, candlesSchema, issueText, takeReadingTrouble, type ReplyOperation } from './replies';
import { addJournal } from './store';
import type {
  BotCreateRequest,
  OrderRequest,
  ProviderApplication,
  ScriptRunRequest,
  ScriptSaveRequest,
  TrafficCounters,
} from './types';

/** The trading server's base address, compiled in, without a trailing slash. */
export const API_BASE: string = __QV_API_BASE__.replace(/\/+$/, '');

/** The price stream: the same server over ws/wss. */
export const STREAM_URL: string = API_BASE.replace(/^http/, 'ws') + '/ws';

/** Every request is aborted after this many milliseconds. */
export const REQUEST_TIMEOUT_MS = 15_000;

// Fixed allowances (characters) for the headers of a request and its reply, which the page cannot see.
const REPLY_ALLOWANCE = 200;
const REQUEST_ALLOWANCE = 300;

export const NO_CONNECTION_TEXT = 'No connection to the trading server.';

/** The error of every failed server call; `status` is absent when no reply arrived. */
export class ApiError extends Error {
  readonly status?: number;

  constructor(message: string, status?: number) {
    super(message);
    this.name = 'ApiError';
    if (status !== undefined) this.status = status;
  }
}

/** Whether a request failed with a success status whose reply the terminal cannot read, not for want of an answer. */
export function isUnreadableReply(error: unknown): boolean {
  const status = error instanceof ApiError ? error.status : undefined;
  return status !== undefined && status >= 200 && status <= 299;
}

/** Characters exchanged with the trading server since the page loaded; the price stream adds to it too. */
export const traffic: TrafficCounters = { in: 0, out: 0 };

let authToken: string | null = null;

/** Requests built from now on carry this bearer token (null: none). */
export function setAuthToken(token: string | null): void {
  authToken = token;
}

export function getAuthToken(): string | null {
  return authToken;
}

export type HttpMethod = 'GET' | 'POST';

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A reply as it came: its HTTP status and the unwrapped result. */
interface Reply {
  status: number;
  value: unknown;
}

/** A reply's HTTP status and its text, as they came. */
interface ReplyText {
  status: number;
  text: string;
}

/**
 * One request to the trading server, its reply's body read by `read`; see `apiRequest`. Counts what was sent; the
 * caller counts what came, in the reply's characters.
 */
async function sendRequest<T>(
  method: HttpMethod,
  path: string,
  body: object | undefined,
  auth: boolean,
  token: string | undefined,
  read: (reply: Response) => Promise<T>,
): Promise<{ status: number; body: T }> {
  const headers: Record<string, string> = { Accept: 'application/json' };
  const bodyText = body === undefined ? undefined : JSON.stringify(body);
  if (bodyText !== undefined) headers['Content-Type'] = 'application/json';
  const bearer = token ?? authToken;
  if (auth && bearer) headers.Authorization = `Bearer ${bearer}`;

  const controller = new AbortController();
  // The limit covers reading the body as well: a reply that stalls halfway counts as no reply.
  const timer = setTimeout(() => controller.abort(), REQUEST_TIMEOUT_MS);
  let status: number;
  let replyBody: T;
  try {
    const reply = await fetch(API_BASE + path, { method, headers, body: bodyText, signal: controller.signal });
    status = reply.status;
    replyBody = await read(reply);
  } catch {
    // Network failure, refused connection or the time limit: the callers only need to know no reply came.
    throw new ApiError(NO_CONNECTION_TEXT);
  } finally {
    clearTimeout(timer);
  }

  traffic.out += path.length + (bodyText?.length ?? 0) + REQUEST_ALLOWANCE;
  return { status, body: replyBody };
}

/** Counts a reply of this many characters as received. */
function countReply(chars: number): void {
  traffic.in += chars + REPLY_ALLOWANCE;
}

/** One request to the trading server, answered with the reply's text; see `apiRequest`. */
async function sendText(method: HttpMethod, path: string, body?: object, auth = true, token?: string): Promise<ReplyText> {
  const { status, body: text } = await sendRequest(method, path, body, auth, token, (reply) => reply.text());
  countReply(text.length);
  return { status, text };
}

const succeeded = (status: number): boolean => status >= 200 && status <= 299;

/** The reply read as JSON: a failure status fails with the server's error text, a success gives its `data`. */
function readReply({ status, text }: ReplyText): Reply {
  let parsed: unknown = null;
  if (text !== '') {
    try {
      parsed = JSON.parse(text);
    } catch {
      // A gateway's HTML error page lands here, before the status is looked at.
      throw new ApiError(unexpectedReplyText(status), status);
    }
  }

  if (!succeeded(status)) {
    const serverText = isPlainObject(parsed) ? parsed.error : undefined;
    const message = typeof serverText === 'string' && serverText !== '' ? serverText : `Request failed (${status})`;
    throw new ApiError(message, status);
  }

  const value = isPlainObject(parsed) && Object.prototype.hasOwnProperty.call(parsed, 'data') ? parsed.data : parsed;
  return { status, value };
}

/** One request to the trading server, its reply read as JSON; see `apiRequest`. */
async function send(method: HttpMethod, path: string, body?: object, auth = true, token?: string): Promise<Reply> {
  return readReply(await sendText(method, path, body, auth, token));
}

/**
 * A page of candles. A large successful reply is decoded and read in a worker (see `readCandleBytes`); any other,
 * and whatever the worker cannot read as plain candles, is read here. Both are checked alike.
 */
async function sendCandles(path: string): Promise<Reply> {
  const { status, body: bytes } = await sendRequest('GET', path, undefined, false, undefined, (reply) => reply.arrayBuffer());
  const size = bytes.byteLength;
  const read = succeeded(status) ? await readCandleBytes(bytes) : { text: replyText(bytes) };
  if (read === null) {
    // The worker failed or fell silent holding the reply (it never gives it back then): counted by its bytes,
    // and asked for again, to be read by the page.
    countReply(size);
    return readReply(await sendText('GET', path, undefined, false));
  }
  if ('text' in read) {
    countReply(read.text.length);
    return readReply({ status, text: read.text });
  }
  countReply(read.chars);
  return { status, value: candleRecords(read.cols) };
}

/**
 * One request to the trading server. `auth` false never sends a token; `token` sends that token for this one
 * request instead of the session's (probing a saved account must not disturb the running session's requests).
 * Resolves to the reply's `data` member when it has one, else to the whole parsed reply, unchecked: the
 * operations of `api` check it.
 */
export async function apiRequest(method: HttpMethod, path: string, body?: object, auth = true, token?: string): Promise<unknown> {
  return (await send(method, path, body, auth, token)).value;
}

export const unexpectedReplyText = (status: number): string => `Unexpected response from server (${status}).`;

/**
 * The operations whose last reply could not all be read and was journaled: a poll every 2 seconds journals its
 * trouble once, not every time, and again only after a reply of it was read whole in between.
 */
const troubled = new Set<string>();

/** Journals the trouble of an operation's reply unless the operation is troubled already; a clean reply (null) ends it. */
function journalTrouble(operation: string, line: string | null): void {
  if (line === null) {
    troubled.delete(operation);
    return;
  }
  if (troubled.has(operation)) return;
  troubled.add(operation);
  addJournal(`${operation}: ${line}`);
}

/**
 * Checks a reply with its operation's schema. A reply that cannot be read fails with the unexpected-response
 * text and the reply's status; list entries that cannot be read are left out, positions whose figures cannot be
 * read are kept without them. Each is journaled once, in words of its own, so that a caller that journals its
 * failure does not write the same line twice.
 */
function check<T>(operation: string, schema: v.GenericSchema<unknown, T>, reply: Reply): T {
  takeReadingTrouble();
  const read = v.safeParse(schema, reply.value);
  const trouble = takeReadingTrouble();
  if (!read.success) {
    // The journal gets what was wrong and where, for whoever looks into it; the caller shows the user's text.
    journalTrouble(operation, `unreadable reply (${issueText(read.issues)})`);
    throw new ApiError(unexpectedReplyText(reply.status), reply.status);
  }
  journalTrouble(operation, trouble);
  return read.output;
}

type Checked<O extends ReplyOperation> = v.InferOutput<(typeof REPLY_SCHEMAS)[O]>;

function checked<O extends ReplyOperation>(operation: O, request: Promise<Reply>): Promise<Checked<O>> {
  return request.then((reply) => check(operation, REPLY_SCHEMAS[operation] as v.GenericSchema<unknown, Checked<O>>, reply));
}

/** Copies a record without the members that hold no value, so they stay out of the JSON text. */
function withValues<R extends object>(record: R): Partial<R> {
  const out: Partial<R> = {};
  for (const [key, value] of Object.entries(record)) {
    if (value !== undefined) (out as Record<string, unknown>)[key] = value;
  }
  return out;
}

const get = <O extends ReplyOperation>(operation: O, path: string, auth = true, token?: string) =>
  checked(operation, send('GET', path, undefined, auth, token));
const post = <O extends ReplyOperation>(operation: O, path: string, body: object, auth = true) =>
  checked(operation, send('POST', path, body, auth));

/** The endpoint table: one operation per server call. */
export const api = {
  login: (login: string, password: string, totp = '') =>
    post('login', '/api/v1/auth/login', { login, email: login, password, totp }, false),
  instruments: () => get('instruments', '/api/v1/market/instruments', false),
  ticks: () => get('ticks', '/api/v1/market/ticks'),
  /** The candles oldest first, times in epoch ms; `before` also tells the unit of the reply's times. */
  candles: (symbol: string, tf: string, limit = 500, before?: number) =>
    sendCandles(
      `/api/v1/market/candles?symbol=${encodeURIComponent(symbol)}&tf=${encodeURIComponent(tf)}&limit=${limit}` +
        (before ? `&before=${before}` : ''),
    ).then((reply) => check('candles', candlesSchema(before), reply)),
  /** `token`: probe another account's token without touching the session's. */
  account: (token?: string) => get('account', '/api/v1/account', true, token),
  positions: () => get('positions', '/api/v1/positions'),
  history: (range: string) => get('history', `/api/v1/history?range=${range}`),
  mail: () => get('mail', '/api/v1/mail'),
  notifications: () => get('notifications', '/api/v1/notifications'),
  markRead: (messageId: string) => post('markRead', '/api/v1/messages/read', { message_id: messageId }),
  calendar: () => get('calendar', '/api/v1/calendar', false),
  news: () => get('news', '/api/v1/news', false),
  analysis: () => get('analysis', '/api/v1/analysis', false),
  placeOrder: (order: OrderRequest) => post('placeOrder', '/api/v1/orders', { price: 0, sl: 0, tp: 0, ...withValues(order) }),
  setTrailing: (orderId: string, points: number) =>
    post('setTrailing', '/api/v1/orders/modify', { order_id: orderId, trailing: points }),
  close: (orderId: string, lots?: number, price?: number) =>
    post('close', '/api/v1/orders/close', {
      order_id: orderId,
      ...(lots !== undefined && lots !== 0 ? { lots } : {}),
      ...(price !== undefined && price > 0 ? { price } : {}),
    }),
  cancel: (orderId: string) => post('cancel', '/api/v1/orders/cancel', { order_id: orderId }),
  modify: (orderId: string, sl: number, tp: number) =>
    post('modify', '/api/v1/orders/modify', { order_id: orderId, sl, tp }),
  myAccounts: () => get('myAccounts', '/api/v1/accounts'),
  readonlyStatus: () => get('readonlyStatus', '/api/v1/accounts/readonly-password'),
  setReadonlyPassword: (accountNo: string, currentPassword: string, password: string) =>
    post('setReadonlyPassword', '/api/v1/accounts/readonly-password', {
      account_no: accountNo,
      current_password: currentPassword,
      password,
    }),
  setMasterPassword: (accountNo: string, newPassword: string) =>
    post('setMasterPassword', '/api/v1/account/password', { account_no: accountNo, new_password: newPassword }),
  scripts: () => get('scripts', '/api/v1/scripts'),
  saveScript: (script: ScriptSaveRequest) => post('saveScript', '/api/v1/scripts', withValues(script)),
  deleteScript: (id: string) => post('deleteScript', '/api/v1/scripts/delete', { id }),
  library: () => get('library', '/api/v1/scripts/library', false),
  runScript: (request: ScriptRunRequest) => post('runScript', '/api/v1/scripts/run', withValues(request)),
  bots: () => get('bots', '/api/v1/bots'),
  createBot: (request: BotCreateRequest) => post('createBot', '/api/v1/bots', withValues(request)),
  botState: (id: string, active: boolean) => post('botState', '/api/v1/bots/state', { id, active }),
  deleteBot: (id: string) => post('deleteBot', '/api/v1/bots/delete', { id }),
  // The id is encoded so that an odd id cannot add members to the query.
  botLogs: (id: string) => get('botLogs', `/api/v1/bots/logs?id=${encodeURIComponent(id)}`),
  copyStrategies: () => get('copyStrategies', '/api/v1/copy/strategies', false),
  copyFollowing: () => get('copyFollowing', '/api/v1/copy/following'),
  copyFollow: (strategyId: string, accountNo: string, multiplier: number) =>
    post('copyFollow', '/api/v1/copy/follow', { strategy_id: strategyId, account_no: accountNo, multiplier }),
  copyUnfollow: (strategyId: string) => post('copyUnfollow', '/api/v1/copy/unfollow', { strategy_id: strategyId }),
  myStrategies: () => get('myStrategies', '/api/v1/copy/my-strategies'),
  applyProvider: (application: ProviderApplication) =>
    post('applyProvider', '/api/v1/copy/provider/register', withValues(application)),
  pauseStrategy: (strategyId: string, active: boolean) =>
    post('pauseStrategy', '/api/v1/copy/provider/pause', { strategy_id: strategyId, active }),
};
