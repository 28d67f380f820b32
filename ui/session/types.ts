// Records exchanged with the trading server and kept in the terminal store. Field names of server records are
// the server's JSON keys; members the client does not read are kept untouched, hence the open index signatures
// on the records that travel back and forth unchanged.

/** A tradable symbol from the instrument list. */
export interface Instrument {
  symbol: string;
  name: string;
  /** Price decimals; 0 or absent means "derive from the symbol name". */
  digits?: number;
  /** 0 or absent: readers take 100. */
  leverage?: number;
  [member: string]: unknown;
}

/** The last quote of a symbol, keyed in the store by its upper-case symbol. */
export interface Tick {
  symbol: string;
  bid: number;
  ask: number;
  /** Epoch milliseconds; 0 when the server gave none. */
  timestamp: number;
}

/** The account summary; all amounts in the account currency. */
export interface Account {
  balance: number;
  credit: number;
  equity: number;
  used_margin: number;
  free_margin: number;
  floating_pnl: number;
  currency?: string;
  leverage?: number;
  [member: string]: unknown;
}

/** An open position (`status` beginning with "OPEN") or a pending order (`status` beginning with "PENDING"). */
export interface Position {
  id: string;
  symbol: string;
  side: 'BUY' | 'SELL' | string;
  type: 'MARKET' | 'LIMIT' | 'STOP' | string;
  status: string;
  lots: number;
  open_price: number;
  open_time: string;
  current_price: number;
  /** 0 = none. */
  sl: number;
  /** 0 = none. */
  tp: number;
  /** Trailing-stop distance in points; 0 or absent = none. */
  trailing?: number;
  swap: number;
  /** Floating profit in the account currency, swap not included. */
  pnl: number;
  /** Units per lot; derived from the server's profit when absent or 0. */
  contract_size?: number;
  [member: string]: unknown;
}

/** A closed deal. */
export interface HistoryDeal {
  id: string;
  symbol: string;
  side: string;
  lots: number;
  open_time: string;
  close_time: string;
  open_price: number;
  /** The server's null is read as 0. */
  close_price: number;
  sl: number;
  tp: number;
  commission: number;
  swap: number;
  pnl: number;
  /** Phrases separated by "|". */
  comment: string;
  [member: string]: unknown;
}

/** A server-side expert. */
export interface Bot {
  id: string;
  script: string;
  symbol: string;
  tf: string;
  lots: number;
  account_no: string;
  active: boolean;
  trades: number;
  in_position: boolean;
  last_error: string;
  last_log: string;
  [member: string]: unknown;
}

/** A script stored on the server, or an entry of the server's library (without `id`). */
export interface Script {
  id?: string;
  name: string;
  source: string;
  /** "strategy" for a strategy; any other value is an indicator. */
  kind?: string;
  [member: string]: unknown;
}

export interface LoginUser {
  first_name?: string;
  last_name?: string;
  email?: string;
}

/** The login reply. When `requires_2fa` is true nothing else is read. */
export interface LoginResponse {
  requires_2fa?: boolean;
  mode?: string;
  account_id?: string;
  read_only?: boolean;
  user?: LoginUser;
  tokens?: { access_token?: string };
}

export interface ReadOnlyPasswordStatus {
  account_no: string;
  /** Shown in parentheses after the number; may be empty. */
  type: string;
  has_readonly: boolean;
}

export interface AccountListEntry {
  account_no: string;
  type: string;
}

export interface MessageReply {
  message?: string;
}

export interface IdReply {
  id: string;
}

/** One candle. A bar list is ordered by `time`, oldest first; loaded bars keep any further server fields. */
export interface Bar {
  /** Start of the bar's period, epoch milliseconds. */
  time: number;
  o: number;
  h: number;
  l: number;
  c: number;
  /** Server volume for loaded bars; for bars built from ticks, the number of tick updates seen. */
  v: number;
}

/** One entry per bar, oldest first; null marks a missing entry (also in the JSON of a result). */
export type Series = (number | null)[];

/** One drawn series. */
export interface Plot {
  title: string;
  values: Series;
  /** A text beginning with "#" is drawn as is; anything else is replaced by a palette colour. */
  color: string;
  linewidth: number;
  /** "line", "histogram", "circles" for built-ins; servers may send other style texts. */
  style: string;
  /** Per-bar colours overriding `color`, one per entry of `values`. */
  colors?: string[];
}

/** One horizontal line of a sub-window. */
export interface Level {
  price: number;
  title: string;
  color: string;
}

/** One marker at one bar; the renderer places it by `time`. */
export interface Shape {
  bar: number;
  time: number;
  title: string;
  style: string;
  location: string;
  color: string;
  text: string;
  high: number;
  low: number;
}

/** A back-tested trade of a strategy run (times are bar times in epoch ms); a missing figure shows as empty. */
export interface StrategyTrade {
  side: string;
  lots?: number;
  entry_time?: number;
  exit_time?: number;
  entry_price?: number;
  exit_price?: number;
  reason: string;
  pnl?: number;
}

/** Summary figures of a strategy run, as the trading server sends them; a missing figure shows as empty. */
export interface StrategySummary {
  net_profit?: number;
  trades?: number;
  win_rate?: number;
  profit_factor: number | null;
  max_drawdown?: number;
  open_lots?: number;
  open_pnl?: number;
}

/** One input of a script run, as the trading server sends it. */
export interface ScriptInput {
  title: string;
  kind: string;
  value: unknown;
  options?: unknown[];
}

/**
 * What is drawn for one indicator or script run: built-in indicators make it in the page, script runs come from
 * the trading server. Every list field is present, possibly empty.
 */
export interface StudyResult {
  kind: string;
  title: string;
  overlay: boolean;
  inputs: ScriptInput[];
  /** Bar times in epoch ms, one per entry of every plot's values. */
  times: number[];
  plots: Plot[];
  hlines: Level[];
  shapes: Shape[];
  /** The alerts the run kept (at most 1,000). */
  alerts: unknown[];
  trades: StrategyTrade[];
  summary: StrategySummary | null;
  warnings: string[];
}

/** The reply of a script run: a result, and the number of alerts the run fired (the kept list may hold fewer). */
export interface StudyReply extends StudyResult {
  alerts_fired: number;
}

/** The reply to an order; only its id is relied on. */
export interface OrderReply {
  order_id: string;
  [member: string]: unknown;
}

export interface BotLogEntry {
  at: string;
  message: string;
}

export interface MailMessage {
  id: string;
  sent_by?: string;
  subject: string;
  body: string;
  created_at: string;
  read_at?: string;
  [member: string]: unknown;
}

export interface NotificationMessage {
  id: string;
  sent_by?: string;
  title: string;
  body: string;
  created_at: string;
  read_at?: string;
  [member: string]: unknown;
}

export interface CalendarEvent {
  time: string;
  country: string;
  impact: string;
  title: string;
  actual?: string | number;
  forecast?: string | number;
  previous?: string | number;
  [member: string]: unknown;
}

export interface NewsItem {
  id: string;
  category?: string;
  title: string;
  time: string;
  body: string;
  [member: string]: unknown;
}

export interface AnalysisItem {
  id: string;
  symbol?: string;
  signal?: string;
  title: string;
  admin_name?: string;
  time: string;
  body: string;
  [member: string]: unknown;
}

/** A listed copy-trading strategy; a missing rank, trade count or deposit is 0. */
export interface CopyStrategy {
  id: string;
  name: string;
  description: string;
  rank: number;
  tier: string;
  trades: number;
  return_pct: number;
  win_rate: number;
  max_drawdown: number;
  followers: number;
  followers_hidden: boolean;
  profit_share: number;
  min_deposit: number;
  /** The provider's account number. */
  trader_username: string;
  [member: string]: unknown;
}

/** One subscription of the user: `account_no` is the copying account. */
export interface CopySubscription {
  strategy_id: string;
  name: string;
  account_no: string;
  multiplier: number;
  return_pct: number;
  profit_share: number;
  /** A date-time text that begins with the date. */
  created_at: string;
  [member: string]: unknown;
}

/** A strategy the user provides. */
export interface ProviderStrategy {
  id: string;
  account_no: string;
  name: string;
  description: string;
  profit_share: number;
  min_deposit: number;
  /** "pending", "approved", "rejected", "suspended" or another text shown as it is. */
  status: string;
  is_active: boolean;
  review_note: string;
  followers: number;
  earned: number;
  [member: string]: unknown;
}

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
