import { randomUUID } from 'node:crypto';
import { isTimeframe, periodStart } from './candles';
import { badRequest } from './errors';
import { MAX_SCRIPT_BYTES } from './pine';
import { timeText } from './trading';

// The clients' stored scripts, the server's script library and the experts (bots) that run strategies.

export interface StoredScript {
  id: string;
  clientId: string;
  name: string;
  source: string;
  kind: 'strategy' | 'indicator';
  updated_at: string;
}

export interface BotState {
  id: string;
  clientId: string;
  scriptId: string;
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
  inputs: Record<string, unknown>;
  log: { at: string; message: string }[];
  /** The position the bot holds, if any. */
  positionId: string | null;
  /** Entry id of the strategy signal that opened that position (a close signal must name it). */
  entryId: string;
  /** Start of the bar the bot last acted on (epoch ms); it acts again when that bar has closed. */
  lastBar: number;
}

export const MAX_SCRIPTS_PER_CLIENT = 200;
export const MAX_BOTS_PER_CLIENT = 50;
const BOT_LOG_KEPT = 200;

/** A strategy declares itself with `strategy(` at the start of a line; `strategy.entry(` and comments do not count. */
export function isStrategySource(source: string): boolean {
  return source.split('\n').some((line) => /^\s*strategy\s*\(/.test(line));
}

export const LIBRARY: readonly { name: string; source: string; kind: 'strategy' | 'indicator' }[] = [
  {
    name: 'SMA Crossover (strategy)',
    kind: 'strategy',
    source:
      '//@version=5\nstrategy("SMA Crossover", overlay=true)\nfastLen = input.int(10, "Fast length")\nslowLen = input.int(30, "Slow length")\n' +
      'fast = ta.sma(close, fastLen)\nslow = ta.sma(close, slowLen)\nplot(fast, "Fast", color=color.blue)\nplot(slow, "Slow", color=color.orange)\n' +
      'if ta.crossover(fast, slow)\n    strategy.entry("Long", strategy.long)\nif ta.crossunder(fast, slow)\n    strategy.entry("Short", strategy.short)\n',
  },
  {
    name: 'RSI Reversal (strategy)',
    kind: 'strategy',
    source:
      '//@version=5\nstrategy("RSI Reversal", overlay=false)\nlen = input.int(14, "Length")\nlower = input.int(30, "Oversold")\nupper = input.int(70, "Overbought")\n' +
      'r = ta.rsi(close, len)\nplot(r, "RSI", color=color.purple)\nhline(70, "Overbought", color=color.red)\nhline(30, "Oversold", color=color.green)\n' +
      'if ta.crossover(r, lower)\n    strategy.entry("Long", strategy.long)\nif ta.crossunder(r, upper)\n    strategy.entry("Short", strategy.short)\n',
  },
  {
    name: 'EMA Ribbon',
    kind: 'indicator',
    source:
      '//@version=5\nindicator("EMA Ribbon", overlay=true)\nplot(ta.ema(close, 8), "EMA 8", color=color.teal)\nplot(ta.ema(close, 21), "EMA 21", color=color.blue)\nplot(ta.ema(close, 55), "EMA 55", color=color.purple)\n',
  },
  {
    name: 'Stochastic RSI',
    kind: 'indicator',
    source:
      '//@version=5\nindicator("Stochastic RSI", overlay=false)\nlen = input.int(14, "Length")\nr = ta.rsi(close, len)\nk = ta.sma(ta.stoch(r, r, r, len), 3)\nd = ta.sma(k, 3)\n' +
      'plot(k, "K", color=color.blue)\nplot(d, "D", color=color.orange)\nhline(80, "Upper", color=color.gray)\nhline(20, "Lower", color=color.gray)\n',
  },
  {
    name: 'Donchian Channel',
    kind: 'indicator',
    source:
      '//@version=5\nindicator("Donchian Channel", overlay=true)\nlen = input.int(20, "Length")\nup = ta.highest(high, len)\ndn = ta.lowest(low, len)\n' +
      'plot(up, "Upper", color=color.green)\nplot((up + dn) / 2, "Basis", color=color.gray)\nplot(dn, "Lower", color=color.red)\n',
  },
];

export class ScriptStore {
  scripts: StoredScript[] = [];
  bots: BotState[] = [];

  constructor(
    private readonly now: () => number = Date.now,
    private readonly newId: () => string = randomUUID,
  ) {}

  reset(): void {
    this.scripts = [];
    this.bots = [];
  }

  list(clientId: string): Omit<StoredScript, 'clientId'>[] {
    return this.scripts.filter((s) => s.clientId === clientId).map(({ clientId: _c, ...rest }) => rest);
  }

  find(clientId: string, id: string): StoredScript {
    const script = this.scripts.find((s) => s.clientId === clientId && s.id === id);
    if (!script) throw badRequest(`Unknown script id: ${id}`);
    return script;
  }

  save(clientId: string, id: string | undefined, name: string, source: string): string {
    const cleanName = name.trim();
    if (cleanName === '' || cleanName.length > 100) throw badRequest('name must have 1 to 100 characters');
    if (Buffer.byteLength(source, 'utf8') > MAX_SCRIPT_BYTES) throw badRequest(`The script is longer than ${MAX_SCRIPT_BYTES / 1024} KB`);
    const kind = isStrategySource(source) ? 'strategy' : 'indicator';
    if (id !== undefined) {
      const script = this.find(clientId, id);
      Object.assign(script, { name: cleanName, source, kind, updated_at: timeText(this.now()) });
      for (const bot of this.bots) if (bot.scriptId === id) bot.script = cleanName;
      return script.id;
    }
    if (this.scripts.filter((s) => s.clientId === clientId).length >= MAX_SCRIPTS_PER_CLIENT) {
      throw badRequest(`At most ${MAX_SCRIPTS_PER_CLIENT} scripts can be stored`);
    }
    const script: StoredScript = { id: this.newId(), clientId, name: cleanName, source, kind, updated_at: timeText(this.now()) };
    this.scripts.push(script);
    return script.id;
  }

  /** Deletes a script and the bots that run it. */
  delete(clientId: string, id: string): void {
    const script = this.find(clientId, id);
    this.scripts.splice(this.scripts.indexOf(script), 1);
    this.bots = this.bots.filter((b) => b.scriptId !== id);
  }

  /** The client's experts that trade one of `accountNos`, the accounts the login may see. */
  botList(clientId: string, accountNos: readonly string[]): Record<string, unknown>[] {
    return this.bots.filter((b) => b.clientId === clientId && accountNos.includes(b.account_no)).map(botRecord);
  }

  /**
   * An expert of the client; with `accountNos`, only one trading one of them. Another account's expert gets the
   * same refusal as a made-up id, so a login cannot tell which ids exist beyond its sight.
   */
  findBot(clientId: string, id: string, accountNos?: readonly string[]): BotState {
    const bot = this.bots.find(
      (b) => b.clientId === clientId && b.id === id && (accountNos === undefined || accountNos.includes(b.account_no)),
    );
    if (!bot) throw badRequest(`Unknown bot id: ${id}`);
    return bot;
  }

  createBot(
    clientId: string,
    accountNo: string,
    scriptId: string,
    symbol: string,
    tf: string,
    lots: number,
    inputs: Record<string, unknown>,
  ): string {
    const script = this.find(clientId, scriptId);
    if (script.kind !== 'strategy') throw badRequest('Only strategy scripts can run as experts');
    if (this.bots.filter((b) => b.clientId === clientId).length >= MAX_BOTS_PER_CLIENT) {
      throw badRequest(`At most ${MAX_BOTS_PER_CLIENT} experts per client`);
    }
    const bot: BotState = {
      id: this.newId(),
      clientId,
      scriptId,
      script: script.name,
      symbol,
      tf,
      lots,
      account_no: accountNo,
      active: false,
      trades: 0,
      in_position: false,
      last_error: '',
      last_log: 'created',
      inputs,
      log: [],
      positionId: null,
      entryId: '',
      lastBar: 0,
    };
    this.addLog(bot, `created on ${symbol},${tf} with ${lots.toFixed(2)} lots`);
    this.bots.push(bot);
    return bot.id;
  }

  setActive(clientId: string, id: string, active: boolean): void {
    const bot = this.findBot(clientId, id);
    if (bot.active === active) return;
    bot.active = active;
    if (active) {
      bot.last_error = '';
      // The bar it starts in counts as seen, so the close of that very bar is its first evaluation, even when it
      // comes before the next housekeeping round.
      bot.lastBar = isTimeframe(bot.tf) ? periodStart(this.now(), bot.tf) : 0;
    }
    this.addLog(bot, active ? 'started' : 'stopped');
  }

  deleteBot(clientId: string, id: string): void {
    const bot = this.findBot(clientId, id);
    this.bots.splice(this.bots.indexOf(bot), 1);
  }

  addLog(bot: BotState, message: string): void {
    bot.log.push({ at: timeText(this.now()), message });
    if (bot.log.length > BOT_LOG_KEPT) bot.log.splice(0, bot.log.length - BOT_LOG_KEPT);
    bot.last_log = message;
  }
}

function botRecord(b: BotState): Record<string, unknown> {
  return {
    id: b.id,
    script: b.script,
    script_id: b.scriptId,
    symbol: b.symbol,
    tf: b.tf,
    lots: b.lots,
    account_no: b.account_no,
    active: b.active,
    trades: b.trades,
    in_position: b.in_position,
    last_error: b.last_error,
    last_log: b.last_log,
  };
}
