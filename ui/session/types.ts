// Records of the terminal that no reply of the trading server describes: the store's own records and what the
// client sends. The records the server sends are defined where they are read: by their schemas in `replies.ts`,
// and the quotes and candles by their readers (`readTick`, `readCandles`). They are named here again so that the
// whole terminal takes its records from one place.
import type { Bar } from './candles';
import type { Tick } from './quote';
import type { Account, Bot, Instrument, Position, PositionWithGaps } from './replies';

export type { Bar, Tick };
export type {
  Account,
  AccountListEntry,
  AnalysisItem,
  Bot,
  BotLogEntry,
  CalendarEvent,
  CopyStrategy,
  CopySubscription,
  HistoryDeal,
  IdReply,
  Instrument,
  Level,
  LoginResponse,
  LoginUser,
  MailMessage,
  MessageReply,
  NewsItem,
  NotificationMessage,
  OrderReply,
  Plot,
  Position,
  PositionEntry,
  PositionWithGaps,
  ProviderStrategy,
  ReadOnlyPasswordStatus,
  Script,
  ScriptInput,
  Shape,
  StrategySummary,
  StrategyTrade,
  StudyReply,
  StudyResult,
} from './replies';

/** One entry per bar, oldest first; null marks a missing entry (also in the JSON of a result). */
export type Series = (number | null)[];

/** A market or pending order as the client sends it. */
export interface OrderRequest {
  symbol: string;
  side: 'BUY' | 'SELL';
  type: 'MARKET' | 'LIMIT' | 'STOP';
  lots: number;
  price: number;
  /** 0 = none; sent as 0 when absent. */
  sl?: number;
  /** 0 = none; sent as 0 when absent. */
  tp?: number;
  /** Points, 0 = none; not sent when absent. */
  trailing?: number;
}

export interface ScriptRunRequest {
  source: string;
  symbol: string;
  tf: string;
  limit: number;
  /** Input title to value; an empty object runs the script with its defaults. */
  inputs: Record<string, unknown>;
}

export interface BotCreateRequest {
  script_id: string;
  symbol: string;
  tf: string;
  lots: number;
  inputs?: Record<string, unknown>;
}

export interface ProviderApplication {
  account_no: string;
  name: string;
  description: string;
  profit_share: number;
  min_deposit: number;
}

/** A script as `saveScript` sends it: `id` only when updating a stored script. */
export interface ScriptSaveRequest {
  id?: string;
  name: string;
  source: string;
}

/** Characters received from and sent to the trading server, with a fixed allowance per request. */
export interface TrafficCounters {
  in: number;
  out: number;
}

/** The logged-in account. */
export interface Session {
  /** Digits, compared by exact equality. */
  accountNo: string;
  name: string;
  readOnly: boolean;
  demo: boolean;
}

/** A saved login; told apart from the others by `accountNo` together with `readOnly`. */
export interface SavedAccount extends Session {
  /** The access token; absent when the password was not to be saved, after a logout or after the token failed. */
  token?: string;
  /** Epoch milliseconds of the last login or restore that wrote the entry. */
  savedAt: number;
}

/** One point of a symbol's tick history. */
export interface TickPoint {
  /** Epoch milliseconds. */
  t: number;
  b: number;
  a: number;
}

/** A price-alert rule. */
export interface AlertRule {
  id: string;
  symbol: string;
  field: 'bid' | 'ask';
  /** ">" is above; any other value acts as "<". */
  cond: string;
  value: number;
  enabled: boolean;
  note?: string;
  /** Epoch milliseconds when the rule fired. */
  triggered?: number;
}

/** A script shown on every chart (one list for all chart windows); `key` is the server id, or the name of a script never saved. */
export interface ChartScript {
  key: string;
  name: string;
  source: string;
  /** Input titles to values. */
  inputs: Record<string, unknown>;
}

/** Local time, two blanks, then the message. */
export type JournalLine = string;

export type Theme = 'light' | 'dark';

/** The terminal store's one record. Every value is replaced on change, never changed in place. */
export interface StoreState {
  session: Session | null;
  /** Upper-case symbol to instrument. */
  instruments: Record<string, Instrument>;
  /** Upper-case symbols in the server's instrument order. */
  order: string[];
  /** Upper-case symbol to its last quote. */
  ticks: Record<string, Tick>;
  /** Symbol to the direction of its last bid change: 1, -1 or 0. */
  dir: Record<string, number>;
  selected: string;
  account: Account | null;
  positions: Position[];
  /**
   * Positions and orders of the last positions reply whose figures could not be read and of which no earlier good
   * record is known, in the reply's order. The Trade tab shows them (those figures empty) and the trade scripts
   * close them; nothing else counts them, and every total that leaves them out says it is incomplete.
   */
  unreadablePositions: PositionWithGaps[];
  bots: Bot[];
  connected: boolean;
  /** Round trip of the last stream ping in milliseconds, or null. */
  ping: number | null;
  saved: SavedAccount[];
  theme: Theme;
  /** Newest first, at most 300 lines. */
  journal: JournalLine[];
  /** Upper-case symbol to its tick history, oldest first, at most 300 points. */
  tickHist: Record<string, TickPoint[]>;
  alerts: AlertRule[];
}
