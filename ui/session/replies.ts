import * as v from 'valibot';
import { readCandles, type Bar } from './candles';
import { isDealPrice, isMoney, isPrice, isVolume, numberOf } from './figures';
import { readTick, type Tick } from './quote';

// The shape of every reply of the trading server, one schema per operation of the endpoint table. Components
// read only what passed here: numbers are finite numbers, texts are texts, lists are lists. Each record the
// terminal reads is defined once, by its schema here: its type is what the schema gives (`v.InferOutput`), so
// the two cannot drift apart. Field names are the server's JSON keys.
//
// The rules, the same for every record:
// - A number may come as a number or as a text that reads whole as one ("10000.00"); see `numberOf`.
// - A field that is missing or of another type counts as missing and takes its default: 0 for a number, the
//   empty text for a text, false for a flag (a missing rank, trades or deposit all mean 0; a bot without
//   `last_error` has none). Fields whose absence means something of its own (`digits`, `leverage`,
//   `trailing`, `contract_size`, the figures of a back-test report) stay absent instead.
// - Money, prices and volumes are never taken as 0 when they cannot be read: a trader would see, count and trade
//   on a balance or a position that is not there. Such a figure must be a number within its bounds (`figures.ts`);
//   one missing where the record must have it, or unreadable, makes the record unreadable. Only where absence
//   means none (a stop level, swap, credit) does a missing figure count as 0.
// - A record without what tells it apart (an id, a symbol, a name), or whose figures cannot be read, cannot be
//   shown or acted on. In a list such an entry is left out and the rest of the list is shown: a trader prefers the
//   other deals to none. Positions are the exception: one whose figures cannot be read is kept with them missing
//   (`PositionWithGaps`), since the trader must still see and close it.
// - A reply whose whole shape is wrong (no list where a list is due, no record where a record is due, a reply to
//   a save or an order without the id it must carry, an account whose figures cannot be read) cannot be read: the
//   operation fails.
// Members the client does not read are kept untouched.

const finite = v.pipe(v.number(), v.finite());
/** A finite number, written as a number or as numeric text. */
const readNumber = v.pipe(v.unknown(), v.transform(numberOf), v.finite());

/** A number; missing or unreadable counts as 0. */
const num = v.fallback(readNumber, 0);
/** A number whose absence means something: missing or unreadable stays absent. */
const optNum = v.fallback(v.optional(readNumber), undefined);
/** A text; missing or unreadable counts as empty. */
const text = v.fallback(v.string(), '');
const optText = v.fallback(v.optional(v.string()), undefined);
const flag = v.fallback(v.boolean(), false);

/** A figure within its bounds, written as a number or as numeric text; anything else makes its record unreadable. */
function bounded(isSane: (value: number) => boolean, what: string) {
  return v.pipe(v.unknown(), v.transform(numberOf), v.check(isSane, `Expected ${what}`));
}

/** A price, or 0 for none. */
const price = bounded(isPrice, 'a price');
/** A price something was dealt or ordered at: above 0. */
const dealPrice = bounded(isDealPrice, 'a price above 0');
/** An amount in the account currency. */
const money = bounded(isMoney, 'an amount');
/** Lots: above 0. */
const volume = bounded(isVolume, 'a volume above 0');

type Figure = v.GenericSchema<unknown, number>;

/** A figure whose absence (or null) means none: 0. Present, it must be readable. */
const orNone = <S extends Figure>(schema: S) => v.nullish(schema, 0);
/** A figure shown as an empty cell when it is missing or cannot be read. */
const optional = <S extends Figure>(schema: S) => v.fallback(v.optional(schema), undefined);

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

// What the reply being read had that could not be read, for the endpoint table to journal: entries left out of
// its lists, and positions kept with figures missing (with the first figure that failed, and why).
let droppedEntries = 0;
let entriesWithGaps = 0;
let firstGap = '';

const entries = (count: number, kind = ''): string => `${count} ${kind}${count === 1 ? 'entry' : 'entries'}`;

/**
 * What could not be read of the reply read since the last call, in words for the journal, or null when all of it
 * was read; the count starts again.
 */
export function takeReadingTrouble(): string | null {
  const parts: string[] = [];
  if (droppedEntries > 0) parts.push(`${entries(droppedEntries, 'unreadable ')} of the reply left out`);
  if (entriesWithGaps > 0) parts.push(`figures of ${entries(entriesWithGaps)} of the reply cannot be read (${firstGap})`);
  droppedEntries = 0;
  entriesWithGaps = 0;
  firstGap = '';
  return parts.length > 0 ? parts.join('; ') : null;
}

/** The first issue of a failed read, as "message at path". */
export function issueText(issues: readonly v.BaseIssue<unknown>[]): string {
  const issue = issues[0];
  const where = v.getDotPath(issue);
  return `${issue.message}${where ? ` at ${where}` : ''}`;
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

const instrument = record({
  /** The symbol; the client keys instruments by its upper-case form. */
  symbol: name,
  /** Description (Market Watch's details). */
  name: text,
  /** Price decimals; 0 or absent: derived from the symbol name (`priceDigits`). */
  digits: optNum,
  /** Leverage of the symbol; 0 or absent: readers take 100. */
  leverage: optNum,
});
/** A tradable symbol from the instrument list. */
export type Instrument = v.InferOutput<typeof instrument>;

// The terminal shows the balance, the credit and the used margin as the server sent them; equity, free margin and
// the floating profit it works out anew from them and the positions (the revaluation), so a reply may leave those
// out. Whatever figure it sends must be readable.
const account = record({
  balance: money,
  /** Absent: none. */
  credit: orNone(money),
  /** Recomputed live by the revaluation. */
  equity: orNone(money),
  used_margin: money,
  /** Recomputed live by the revaluation. */
  free_margin: orNone(money),
  /** The open positions' profit; recomputed live by the revaluation. */
  floating_pnl: orNone(money),
  /** Account currency code; the order ticket shows "USD" when it is absent. */
  currency: optText,
  /** Account leverage (the order ticket's). */
  leverage: optNum,
});
/** The account summary; all amounts in the account currency. */
export type Account = v.InferOutput<typeof account>;

// Only the id is required of what tells a position apart: an open position is shown even without its symbol,
// rather than hidden.
const positionTexts = {
  /** Identifier (may contain "-"). */
  id,
  /** Upper case; the revaluation looks the quote up by it unchanged. */
  symbol: text,
  /** `BUY` or `SELL`. */
  side: text,
  /** `MARKET`, `LIMIT` or `STOP`; shown for pending orders. */
  type: text,
  /** Beginning with "OPEN" for an open position, with "PENDING" for a pending order. */
  status: text,
  /** A date-time text. */
  open_time: text,
  /** Trailing-stop distance in points; 0 or absent = none. */
  trailing: optNum,
  /** Units per lot; absent, 0 or unreadable: the revaluation derives it from the server's profit. */
  contract_size: optional(money),
};

const positionFigures = {
  /** Volume in lots. */
  lots: volume,
  /** Open price; for a pending order, its order price. */
  open_price: dealPrice,
  /** Current close price (bid for a buy, ask for a sell); recomputed live. */
  current_price: price,
  /** Stop loss price; 0 or absent = none. */
  sl: orNone(price),
  /** Take profit price; 0 or absent = none. */
  tp: orNone(price),
  /** Accumulated swap; absent = none. */
  swap: orNone(money),
  /** Floating profit in the account currency, swap not included; recomputed live. */
  pnl: money,
};

const position = record({ ...positionTexts, ...positionFigures });
/** An open position (`status` beginning with "OPEN") or a pending order (`status` beginning with "PENDING"). */
export type Position = v.InferOutput<typeof position>;

type WithGaps<E> = { [K in keyof E]: v.GenericSchema<unknown, number | undefined> };

/** The figures of a record, each undefined when it cannot be read. */
function withGaps<E extends Record<string, Figure>>(figures: E): WithGaps<E> {
  const out: Record<string, v.GenericSchema<unknown, number | undefined>> = {};
  for (const [key, schema] of Object.entries(figures)) {
    // A figure whose absence means none (`orNone`) still reads as 0 when absent; any other that is missing is a gap.
    const read = schema.type === 'nullish' ? schema : v.optional(schema);
    out[key] = v.fallback(read as v.GenericSchema<unknown, number | undefined>, undefined);
  }
  return out as WithGaps<E>;
}

const positionWithGaps = record({ ...positionTexts, ...withGaps(positionFigures) });
/**
 * A position or order some of whose figures could not be read: those are undefined, never 0, so they can be
 * neither shown nor counted. Every `Position` is one without gaps.
 */
export type PositionWithGaps = v.InferOutput<typeof positionWithGaps>;

/** An entry of the positions reply: a readable position, or one whose figures could not all be read. */
export type PositionEntry = { position: Position } | { gaps: PositionWithGaps };

/**
 * The positions reply, in its order. An entry whose figures cannot be read is kept with them missing: hidden, an
 * open position could not be closed from the terminal; read as 0, it would be counted. An entry without an id
 * is left out.
 */
const positionList = v.pipe(
  v.array(v.unknown()),
  v.transform((items): PositionEntry[] => {
    const out: PositionEntry[] = [];
    for (const item of items) {
      const read = v.safeParse(position, item);
      if (read.success) {
        out.push({ position: read.output });
        continue;
      }
      const partly = v.safeParse(positionWithGaps, item);
      if (!partly.success) {
        droppedEntries++;
        continue;
      }
      if (entriesWithGaps++ === 0) firstGap = issueText(read.issues);
      out.push({ gaps: partly.output });
    }
    return out;
  }),
);

const historyDeal = record({
  id,
  symbol: text,
  side: text,
  lots: volume,
  open_time: text,
  close_time: text,
  open_price: dealPrice,
  /** The server's null is read as 0. */
  close_price: orNone(price),
  sl: orNone(price),
  tp: orNone(price),
  commission: orNone(money),
  swap: orNone(money),
  pnl: money,
  /** Phrases separated by "|". */
  comment: text,
});
/** A closed deal. */
export type HistoryDeal = v.InferOutput<typeof historyDeal>;

const bot = record({
  id,
  /** Name of the script it runs. */
  script: text,
  symbol: text,
  /** Timeframe code. */
  tf: text,
  /** Volume per trade; absent or unreadable: shown empty. */
  lots: optional(volume),
  /** The account number it trades. */
  account_no: idText,
  active: flag,
  trades: num,
  in_position: flag,
  /** Empty when none. */
  last_error: text,
  last_log: text,
});
/** A server-side expert. */
export type Bot = v.InferOutput<typeof bot>;

const scriptFields = {
  name: text,
  /** The script text. */
  source: text,
  /** "strategy" for a strategy; any other value is an indicator. */
  kind: optText,
};

/** An own script is known by its id; its name and text may be empty. */
const ownScript = record({ id, ...scriptFields });

/** A library entry is known by its name and used without an id. */
const libraryScript = record({ ...scriptFields, id: v.fallback(v.optional(idLike), undefined), name });

/** A script stored on the server, or an entry of the server's library (without `id`). */
export type Script = v.InferOutput<typeof ownScript> | v.InferOutput<typeof libraryScript>;

const loginUser = record({ first_name: optText, last_name: optText, email: optText });
export type LoginUser = v.InferOutput<typeof loginUser>;

const loginResponse = record({
  /** True: the server wants an authenticator code, and nothing else is read. */
  requires_2fa: flag,
  /** "demo" for a demo account; any other value is a live account. */
  mode: optText,
  /** The trading account number (digits). */
  account_id: v.fallback(v.optional(idLike), undefined),
  /** Logged in with the investor (read-only) password. */
  read_only: flag,
  user: v.fallback(v.optional(loginUser), undefined),
  /** `access_token`: the bearer token of the session. */
  tokens: v.fallback(v.optional(record({ access_token: optText })), undefined),
});
/** The login reply. */
export type LoginResponse = v.InferOutput<typeof loginResponse>;

const readOnlyStatus = record({
  account_no: id,
  /** Shown in parentheses after the number; may be empty. */
  type: text,
  /** A read-only password is set. */
  has_readonly: flag,
});
export type ReadOnlyPasswordStatus = v.InferOutput<typeof readOnlyStatus>;

const accountListEntry = record({
  account_no: id,
  /** Shown in parentheses after the number. */
  type: text,
});
export type AccountListEntry = v.InferOutput<typeof accountListEntry>;

/**
 * Replies with a message to show. The change they answer is done whatever the body says: a reply without a
 * readable message (an empty body, a bare text) has none, and the caller shows its own.
 */
const messageReply = v.fallback(record({ message: optText }), () => ({}));
export type MessageReply = v.InferOutput<typeof messageReply>;

/** A save or a create must name what it made; without the id nothing can be done with it. */
const idReply = record({ id });
export type IdReply = v.InferOutput<typeof idReply>;

/**
 * An order is placed only when the server names it: a success reply without an order id (an empty record, or
 * `data` null) tells nothing of what became of the order.
 */
const orderReply = v.pipe(
  record({ order_id: v.fallback(v.optional(idLike), undefined), id: v.fallback(v.optional(idLike), undefined) }),
  v.check((reply) => reply.order_id !== undefined || reply.id !== undefined, 'Expected an order id'),
  v.transform((reply) => ({ ...reply, order_id: reply.order_id ?? reply.id ?? '' })),
);
/** The reply to an order; only its id is relied on. */
export type OrderReply = v.InferOutput<typeof orderReply>;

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

const botLogEntry = record({ at: text, message: text });
export type BotLogEntry = v.InferOutput<typeof botLogEntry>;

const mailMessage = record({
  id,
  sent_by: optText,
  subject: text,
  body: text,
  created_at: text,
  read_at: optText,
});
export type MailMessage = v.InferOutput<typeof mailMessage>;

const notificationMessage = record({
  id,
  sent_by: optText,
  title: text,
  body: text,
  created_at: text,
  read_at: optText,
});
export type NotificationMessage = v.InferOutput<typeof notificationMessage>;

/** Figures of an event may be texts ("2.1%") or numbers. */
const figure = v.fallback(v.optional(v.union([v.string(), finite])), undefined);

const calendarEvent = record({
  time: text,
  country: text,
  impact: text,
  title: text,
  actual: figure,
  forecast: figure,
  previous: figure,
});
export type CalendarEvent = v.InferOutput<typeof calendarEvent>;

const newsItem = record({
  id: idText,
  category: optText,
  title: text,
  time: text,
  body: text,
});
export type NewsItem = v.InferOutput<typeof newsItem>;

const analysisItem = record({
  id: idText,
  symbol: optText,
  signal: optText,
  title: text,
  admin_name: optText,
  time: text,
  body: text,
});
export type AnalysisItem = v.InferOutput<typeof analysisItem>;

/** A listed copy-trading strategy; a missing rank, trade count or deposit is 0. */
const copyStrategy = record({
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
  /** The provider's account number. */
  trader_username: idText,
});
export type CopyStrategy = v.InferOutput<typeof copyStrategy>;

const copySubscription = record({
  strategy_id: id,
  name: text,
  /** The copying account. */
  account_no: idText,
  multiplier: num,
  return_pct: num,
  profit_share: num,
  /** A date-time text that begins with the date. */
  created_at: text,
});
/** One subscription of the user. */
export type CopySubscription = v.InferOutput<typeof copySubscription>;

const providerStrategy = record({
  id,
  account_no: idText,
  name: text,
  description: text,
  profit_share: num,
  min_deposit: num,
  /** "pending", "approved", "rejected", "suspended" or another text shown as it is. */
  status: text,
  is_active: flag,
  review_note: text,
  followers: num,
  earned: num,
});
/** A strategy the user provides. */
export type ProviderStrategy = v.InferOutput<typeof providerStrategy>;

// ---- the result of a script run ----

/** A series entry: a finite number, or null for a bar without a value. */
const seriesValue = v.fallback(v.nullable(finite), null);
const series = v.fallback(v.array(seriesValue), () => []);

const plot = record({
  title: text,
  /** One entry per bar, oldest first; null marks a missing entry. */
  values: series,
  /** A text beginning with "#" is drawn as is; anything else is replaced by a palette colour. */
  color: text,
  linewidth: v.fallback(finite, 1),
  /** "line", "histogram", "circles" for built-ins; servers may send other style texts. */
  style: text,
  /** Per-bar colours overriding `color`, one per entry of `values`. */
  colors: v.fallback(v.optional(v.array(text)), undefined),
});
/** One drawn series. */
export type Plot = v.InferOutput<typeof plot>;

const level = record({ price: num, title: text, color: text });
/** One horizontal line of a sub-window. */
export type Level = v.InferOutput<typeof level>;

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
/** One marker at one bar; the renderer places it by `time`. */
export type Shape = v.InferOutput<typeof shape>;

const scriptInput = record({
  title: name,
  kind: text,
  value: v.unknown(),
  options: v.fallback(v.optional(v.array(v.unknown())), undefined),
});
/** One input of a script run, as the trading server sends it. */
export type ScriptInput = v.InferOutput<typeof scriptInput>;

// A figure missing from a trade or the summary, or unreadable, shows as an empty cell: these stay absent.
const strategyTrade = record({
  side: text,
  lots: optional(volume),
  /** Bar times in epoch ms. */
  entry_time: optNum,
  exit_time: optNum,
  entry_price: optional(dealPrice),
  exit_price: optional(dealPrice),
  reason: text,
  pnl: optional(money),
});
/** A back-tested trade of a strategy run. */
export type StrategyTrade = v.InferOutput<typeof strategyTrade>;

const strategySummary = record({
  net_profit: optional(money),
  trades: optNum,
  win_rate: optNum,
  /** null or absent shows "—". */
  profit_factor: v.fallback(v.nullable(finite), null),
  max_drawdown: optional(money),
  open_lots: optNum,
  open_pnl: optional(money),
});
/** Summary figures of a strategy run, as the trading server sends them. */
export type StrategySummary = v.InferOutput<typeof strategySummary>;

const studyFields = {
  kind: v.fallback(v.string(), 'indicator'),
  title: text,
  overlay: flag,
  inputs: innerList(scriptInput),
  /** Bar times in epoch ms, one per entry of every plot's values. */
  times: v.array(finite),
  plots: innerList(plot),
  hlines: innerList(level),
  shapes: innerList(shape),
  /** The alerts the run kept (at most 1,000). */
  alerts: v.fallback(v.array(v.unknown()), () => []),
  trades: innerList(strategyTrade),
  summary: v.fallback(v.nullable(strategySummary), null),
  warnings: v.fallback(
    v.pipe(
      v.array(v.unknown()),
      v.transform((list) => list.filter((w): w is string => typeof w === 'string')),
    ),
    () => [],
  ),
};

/**
 * What is drawn for one indicator or script run: built-in indicators make it in the page, script runs come from
 * the trading server. Every list field is present, possibly empty.
 */
export type StudyResult = v.InferOutput<ReturnType<typeof record<typeof studyFields>>>;

/**
 * A run's result. Its bar times must all be readable: every plot is drawn against them by position, so one
 * missing time would shift the rest. `alerts_fired` counts every alert the run fired, the kept list holding at
 * most a thousand of them; a server that does not send it has kept them all.
 */
const studyReply = v.pipe(
  record({ ...studyFields, alerts_fired: optNum }),
  v.transform((reply) => ({ ...reply, alerts_fired: Math.max(reply.alerts_fired ?? 0, reply.alerts.length) })),
);
/** The reply of a script run: a result, and the number of alerts the run fired (the kept list may hold fewer). */
export type StudyReply = v.InferOutput<typeof studyReply>;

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
  positions: positionList,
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

/**
 * The candles of a reply, read in place (see `readCandles`): candles that cannot be read are left out; a reply that
 * is no list is unreadable.
 */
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
      const given = dataset.value.length;
      const bars = readCandles(dataset.value as unknown[], before);
      // A page of candles shows what it can; what it could not read is journaled, never drawn.
      droppedEntries += given - bars.length;
      return bars;
    }),
  );
}

export type ReplyOperation = keyof typeof REPLY_SCHEMAS;
