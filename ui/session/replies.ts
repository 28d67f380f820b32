import * as v from 'valibot';
import { readCandles } from './candles';
import { readTick } from './ticks';
import type {
  Account,
  AccountListEntry,
  AnalysisItem,
  Bar,
  Bot,
  BotLogEntry,
  CalendarEvent,
  CopyStrategy,
  CopySubscription,
  HistoryDeal,
  IdReply,
  Instrument,
  LoginResponse,
  MailMessage,
  MessageReply,
  NewsItem,
  NotificationMessage,
  OrderReply,
  Position,
  ProviderStrategy,
  ReadOnlyPasswordStatus,
  Script,
  StudyReply,
  Tick,
} from './types';

// The shape of every reply of the trading server, one schema per operation of the endpoint table. Components
// read only what passed here: numbers are finite numbers, texts are texts, lists are lists.
//
// The rules, the same for every record:
// - A field that is missing or of another type counts as missing and takes its default: 0 for a number, the
//   empty text for a text, false for a flag (a missing rank, trades or deposit all mean 0; a bot without
//   `last_error` has none). Fields whose absence means something of its own (`digits`, `leverage`,
//   `trailing`, `contract_size`, the figures of a back-test report) stay absent instead.
// - A record without what tells it apart (an id, a symbol, a name) cannot be shown or acted on. In a list such an
//   entry is left out and the rest of the list is shown: a trader prefers the other positions to none.
// - A reply whose whole shape is wrong (no list where a list is due, no record where a record is due, a reply to
//   a save or an order without the id it must carry) cannot be read: the operation fails.
// Members the client does not read are kept untouched.

const finite = v.pipe(v.number(), v.finite());

/** A number; missing or unreadable counts as 0. */
const num = v.fallback(finite, 0);
/** A number whose absence means something: missing or unreadable stays absent. */
const optNum = v.fallback(v.optional(finite), undefined);
/** A text; missing or unreadable counts as empty. */
const text = v.fallback(v.string(), '');
const optText = v.fallback(v.optional(v.string()), undefined);
const flag = v.fallback(v.boolean(), false);

/** Identifiers and account numbers are texts; a server that sends them as whole numbers means the same digits. */
const idLike = v.union([
  v.pipe(v.string(), v.nonEmpty()),
  v.pipe(v.number(), v.safeInteger(), v.transform(String)),
]);
/** A required identifier: without it the record is unreadable. */
const id = idLike;
/** An account number or identifier that may be missing (empty text). */
const idText = v.fallback(idLike, '');
/** A required text (a name or symbol the record is known by). */
const name = v.pipe(v.string(), v.nonEmpty());

/** A JSON object: a list or null is no record, however lenient its fields are. */
const isRecord = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === 'object' && !Array.isArray(value);

/** A record with the given fields (each with its own default) and every further member kept. */
function record<E extends v.ObjectEntries>(entries: E) {
  return v.pipe(v.custom<Record<string, unknown>>(isRecord, 'Expected a record'), v.looseObject(entries));
}

/** Entries left out of the lists of the reply being read, so the endpoint table can journal them. */
let droppedEntries = 0;

/** The number of list entries left out since the last call, and the count started again. */
export function takeDroppedEntries(): number {
  const dropped = droppedEntries;
  droppedEntries = 0;
  return dropped;
}

/** A list whose unreadable entries are left out; a reply that is no list is unreadable. */
function listOf<T>(entry: v.GenericSchema<unknown, T>) {
  return v.pipe(
    v.array(v.unknown()),
    v.transform((items): T[] => {
      const out: T[] = [];
      for (const item of items) {
        const read = v.safeParse(entry, item);
        if (read.success) out.push(read.output);
        else droppedEntries++;
      }
      return out;
    }),
  );
}

/** A list inside a record: a missing or unreadable one is empty; unreadable entries are left out. */
function innerList<T>(entry: v.GenericSchema<unknown, T>) {
  return v.fallback(listOf(entry), () => []);
}

// ---- records that several Parts read ----

const instrument: v.GenericSchema<unknown, Instrument> = record({
  symbol: name,
  name: text,
  // 0 or absent: price digits by name and leverage 100; the readers know these rules.
  digits: optNum,
  leverage: optNum,
});

const account: v.GenericSchema<unknown, Account> = record({
  balance: num,
  credit: num,
  equity: num,
  used_margin: num,
  free_margin: num,
  floating_pnl: num,
  // The order ticket shows "USD" when the currency is absent.
  currency: optText,
  leverage: optNum,
});

// Only the id is required: an open position is shown even without its symbol, rather than hidden.
const position: v.GenericSchema<unknown, Position> = record({
  id,
  symbol: text,
  side: text,
  type: text,
  status: text,
  lots: num,
  open_price: num,
  open_time: text,
  current_price: num,
  sl: num,
  tp: num,
  trailing: optNum,
  swap: num,
  pnl: num,
  // Absent or 0: the revaluation derives it from the server's profit.
  contract_size: optNum,
});

const historyDeal: v.GenericSchema<unknown, HistoryDeal> = record({
  id,
  symbol: text,
  side: text,
  lots: num,
  open_time: text,
  close_time: text,
  open_price: num,
  // null is shown as 0.
  close_price: num,
  sl: num,
  tp: num,
  commission: num,
  swap: num,
  pnl: num,
  comment: text,
});

const bot: v.GenericSchema<unknown, Bot> = record({
  id,
  script: text,
  symbol: text,
  tf: text,
  lots: num,
  account_no: idText,
  active: flag,
  trades: num,
  in_position: flag,
  last_error: text,
  last_log: text,
});

/** An own script is known by its id; its name and text may be empty. */
const ownScript: v.GenericSchema<unknown, Script> = record({
  id,
  name: text,
  source: text,
  kind: optText,
});

/** A library entry has no id: it is known by its name. */
const libraryScript: v.GenericSchema<unknown, Script> = record({
  name,
  source: text,
  kind: optText,
});

const loginResponse: v.GenericSchema<unknown, LoginResponse> = record({
  requires_2fa: flag,
  mode: optText,
  account_id: v.fallback(v.optional(idLike), undefined),
  read_only: flag,
  user: v.fallback(v.optional(record({ first_name: optText, last_name: optText, email: optText })), undefined),
  tokens: v.fallback(v.optional(record({ access_token: optText })), undefined),
});

const readOnlyStatus: v.GenericSchema<unknown, ReadOnlyPasswordStatus> = record({
  account_no: id,
  type: text,
  has_readonly: flag,
});

const accountListEntry: v.GenericSchema<unknown, AccountListEntry> = record({ account_no: id, type: text });

/**
 * Replies with a message to show. The change they answer is done whatever the body says: a reply without a
 * readable message (an empty body, a bare text) has none, and the caller shows its own.
 */
const messageReply: v.GenericSchema<unknown, MessageReply> = v.fallback(record({ message: optText }), () => ({}));

/** A save or a create must name what it made; without the id nothing can be done with it. */
const idReply: v.GenericSchema<unknown, IdReply> = record({ id });

/**
 * An order is placed only when the server names it: a success reply without an order id (an empty record, or
 * `data` null) tells nothing of what became of the order.
 */
const orderReply: v.GenericSchema<unknown, OrderReply> = v.pipe(
  record({ order_id: v.fallback(v.optional(idLike), undefined), id: v.fallback(v.optional(idLike), undefined) }),
  v.check((reply) => reply.order_id !== undefined || reply.id !== undefined, 'Expected an order id'),
  v.transform((reply) => ({ ...reply, order_id: reply.order_id ?? reply.id ?? '' })),
);

/** The quote snapshot: a record of quotes by symbol; unreadable quotes are left out, as the stream's are. */
const quoteSnapshot: v.GenericSchema<unknown, Tick[]> = v.pipe(
  v.record(v.string(), v.unknown()),
  v.transform((snapshot) => {
    const ticks: Tick[] = [];
    for (const [symbol, payload] of Object.entries(snapshot)) {
      const tick = readTick({ symbol, payload });
      if (tick !== null) ticks.push(tick);
      else droppedEntries++;
    }
    return ticks;
  }),
);

// ---- records read within one subsystem ----

const botLogEntry: v.GenericSchema<unknown, BotLogEntry> = record({ at: text, message: text });

const mailMessage: v.GenericSchema<unknown, MailMessage> = record({
  id,
  sent_by: optText,
  subject: text,
  body: text,
  created_at: text,
  read_at: optText,
});

const notificationMessage: v.GenericSchema<unknown, NotificationMessage> = record({
  id,
  sent_by: optText,
  title: text,
  body: text,
  created_at: text,
  read_at: optText,
});

/** Figures of an event may be texts ("2.1%") or numbers. */
const figure = v.fallback(v.optional(v.union([v.string(), finite])), undefined);

const calendarEvent: v.GenericSchema<unknown, CalendarEvent> = record({
  time: text,
  country: text,
  impact: text,
  title: text,
  actual: figure,
  forecast: figure,
  previous: figure,
});

const newsItem: v.GenericSchema<unknown, NewsItem> = record({
  id: idText,
  category: optText,
  title: text,
  time: text,
  body: text,
});

const analysisItem: v.GenericSchema<unknown, AnalysisItem> = record({
  id: idText,
  symbol: optText,
  signal: optText,
  title: text,
  admin_name: optText,
  time: text,
  body: text,
});

const copyStrategy: v.GenericSchema<unknown, CopyStrategy> = record({
  id,
  name: text,
  description: text,
  rank: num,
  tier: text,
  trades: num,
  return_pct: num,
  win_rate: num,
  max_drawdown: num,
  followers: num,
  followers_hidden: flag,
  profit_share: num,
  min_deposit: num,
  trader_username: idText,
});

const copySubscription: v.GenericSchema<unknown, CopySubscription> = record({
  strategy_id: id,
  name: text,
  account_no: idText,
  multiplier: num,
  return_pct: num,
  profit_share: num,
  created_at: text,
});

const providerStrategy: v.GenericSchema<unknown, ProviderStrategy> = record({
  id,
  account_no: idText,
  name: text,
  description: text,
  profit_share: num,
  min_deposit: num,
  status: text,
  is_active: flag,
  review_note: text,
  followers: num,
  earned: num,
});

// ---- the result of a script run ----

/** A series entry: a finite number, or null for a bar without a value. */
const seriesValue = v.fallback(v.nullable(finite), null);
const series = v.fallback(v.array(seriesValue), () => []);

const plot = record({
  title: text,
  values: series,
  color: text,
  linewidth: v.fallback(finite, 1),
  style: text,
  colors: v.fallback(v.optional(v.array(text)), undefined),
});

const level = record({ price: num, title: text, color: text });

const shape = record({
  bar: num,
  time: num,
  title: text,
  style: text,
  location: text,
  color: text,
  text,
  high: num,
  low: num,
});

const scriptInput = record({
  title: name,
  kind: text,
  value: v.unknown(),
  options: v.fallback(v.optional(v.array(v.unknown())), undefined),
});

// A number missing from a trade or the summary shows as an empty cell: these stay absent.
const strategyTrade = record({
  side: text,
  lots: optNum,
  entry_time: optNum,
  exit_time: optNum,
  entry_price: optNum,
  exit_price: optNum,
  reason: text,
  pnl: optNum,
});

const strategySummary = record({
  net_profit: optNum,
  trades: optNum,
  win_rate: optNum,
  // null or absent shows "—".
  profit_factor: v.fallback(v.nullable(finite), null),
  max_drawdown: optNum,
  open_lots: optNum,
  open_pnl: optNum,
});

/**
 * A run's result. Its bar times must all be readable: every plot is drawn against them by position, so one
 * missing time would shift the rest. `alerts_fired` counts every alert the run fired, the kept list holding at
 * most a thousand of them; a server that does not send it has kept them all.
 */
const studyReply: v.GenericSchema<unknown, StudyReply> = v.pipe(
  record({
    kind: v.fallback(v.string(), 'indicator'),
    title: text,
    overlay: flag,
    inputs: innerList(scriptInput),
    times: v.array(finite),
    plots: innerList(plot),
    hlines: innerList(level),
    shapes: innerList(shape),
    alerts: v.fallback(v.array(v.unknown()), () => []),
    alerts_fired: optNum,
    trades: innerList(strategyTrade),
    summary: v.fallback(v.nullable(strategySummary), null),
    warnings: v.fallback(
      v.pipe(
        v.array(v.unknown()),
        v.transform((list) => list.filter((w): w is string => typeof w === 'string')),
      ),
      () => [],
    ),
  }),
  v.transform((reply) => ({ ...reply, alerts_fired: Math.max(reply.alerts_fired ?? 0, reply.alerts.length) })),
);

// ---- one schema per operation ----

/** What an operation whose reply the client does not read accepts: anything. */
const unread = v.unknown();

/**
 * The schema of each operation of the endpoint table. `candles` is told its `before`, which decides the unit of
 * the reply's times.
 */
export const REPLY_SCHEMAS = {
  login: loginResponse,
  instruments: listOf(instrument),
  ticks: quoteSnapshot,
  account,
  positions: listOf(position),
  history: listOf(historyDeal),
  mail: listOf(mailMessage),
  notifications: listOf(notificationMessage),
  markRead: unread,
  calendar: listOf(calendarEvent),
  news: listOf(newsItem),
  analysis: listOf(analysisItem),
  placeOrder: orderReply,
  setTrailing: unread,
  close: unread,
  cancel: unread,
  modify: unread,
  myAccounts: listOf(accountListEntry),
  readonlyStatus: listOf(readOnlyStatus),
  setReadonlyPassword: messageReply,
  setMasterPassword: messageReply,
  scripts: listOf(ownScript),
  saveScript: idReply,
  deleteScript: unread,
  library: listOf(libraryScript),
  runScript: studyReply,
  bots: listOf(bot),
  createBot: idReply,
  botState: unread,
  deleteBot: unread,
  botLogs: listOf(botLogEntry),
  copyStrategies: listOf(copyStrategy),
  copyFollowing: listOf(copySubscription),
  copyFollow: unread,
  copyUnfollow: unread,
  myStrategies: listOf(providerStrategy),
  applyProvider: messageReply,
  pauseStrategy: unread,
} satisfies Record<string, v.GenericSchema>;

/** The candles of a reply, read in place (see `readCandles`); a reply that is no list is unreadable. */
export function candlesSchema(before?: number): v.GenericSchema<unknown, Bar[]> {
  // Checked and normalised in the list the JSON reader made: a second copy of 50,000 records costs more than
  // the check itself.
  return v.pipe(
    v.unknown(),
    v.rawTransform(({ dataset, addIssue, NEVER }) => {
      if (!Array.isArray(dataset.value)) {
        addIssue({ message: 'Expected a list of candles' });
        return NEVER;
      }
      return readCandles(dataset.value as unknown[], before);
    }),
  );
}

export type ReplyOperation = keyof typeof REPLY_SCHEMAS;
