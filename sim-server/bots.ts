import { periodStart, type Timeframe } from './candles';
import { SimError } from './errors';
import { runStrategy } from './scriptRunner';
import type { Simulator } from './simulator';
import type { BotState } from './scripts';
import { instrument } from './trading';

// Experts: each running bot evaluates its strategy when a bar of its timeframe closes and follows the signal of
// that closed bar with a market order of its own volume (an opposite signal first closes its position).

/** Closed bars a bot evaluates its strategy over. */
export const BOT_BARS = 300;

/**
 * Lets every running bot act on a bar that has closed since its last run. With `force` (a test control) each
 * running bot acts at once on the newest closed bar, even one it acted on already or the bar it started in, so
 * tests need not wait for a real bar to close.
 */
export function runBots(sim: Simulator, force = false): number {
  let ran = 0;
  for (const bot of sim.scripts.bots) {
    if (!bot.active) continue;
    ran += 1;
    try {
      step(sim, bot, force);
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error);
      bot.last_error = message;
      bot.active = false;
      sim.scripts.addLog(bot, `stopped on error: ${message}`);
    }
  }
  return ran;
}

function step(sim: Simulator, bot: BotState, force: boolean): void {
  const tf = bot.tf as Timeframe;
  const current = periodStart(sim.now(), tf);
  if (!force) {
    if (bot.lastBar === 0) {
      bot.lastBar = current;
      return;
    }
    if (current <= bot.lastBar) return;
  }
  bot.lastBar = current;

  // Forget a position that was closed by someone else (stop loss, the user, stop-out).
  const positions = sim.trading.account(bot.account_no).positions;
  if (bot.positionId && !positions.some((p) => p.id === bot.positionId)) {
    bot.positionId = null;
    bot.in_position = false;
    sim.scripts.addLog(bot, 'position closed outside the expert');
  }

  const script = sim.scripts.scripts.find((s) => s.id === bot.scriptId);
  if (!script) throw new Error('its script was deleted');
  const bars = sim.candles.candles(bot.symbol, tf, BOT_BARS, current);
  if (bars.length < 2) return;
  // Signals of the newest closed bar; as in the back-test, they are filled at the next open, which is now.
  const spec = instrument(bot.symbol);
  const money = { contractSize: spec.contractSize, usdPerQuoteUnit: sim.market.usdRate(spec.quote) };
  // The same evaluation and limits as a chart or editor run; a script fault stops the bot with its message.
  const run = runStrategy(script.source, bars, bot.inputs, money, { symbol: bot.symbol, tf: bot.tf, mintick: 10 ** -spec.digits });
  if (run.error !== null) throw new Error(run.error);
  const signals = run.signals.filter((x) => x.bar === bars.length - 1);
  const held = bot.positionId ? positions.find((p) => p.id === bot.positionId) : undefined;
  const entry = signals.filter((x) => x.kind === 'entry').at(-1);
  const closing = signals.some((x) => x.kind === 'close_all' || (x.kind === 'close' && x.id === bot.entryId));
  if (!entry) {
    if (closing && held) {
      sim.trading.close(bot.account_no, held.id);
      bot.positionId = null;
      bot.in_position = false;
      sim.scripts.addLog(bot, `closed ${held.side.toLowerCase()} ${held.lots.toFixed(2)} ${bot.symbol} on a close signal`);
    }
    return;
  }
  const wantLong = entry.long;
  if (held && (held.side === 'BUY') === wantLong) return;
  if (held) {
    sim.trading.close(bot.account_no, held.id);
    bot.positionId = null;
    bot.in_position = false;
  }
  try {
    const position = sim.trading.placeOrder(bot.account_no, {
      symbol: bot.symbol,
      side: wantLong ? 'BUY' : 'SELL',
      type: 'MARKET',
      lots: bot.lots,
      price: 0,
      sl: 0,
      tp: 0,
      comment: `expert ${bot.script}`,
    });
    bot.positionId = position.id;
    bot.entryId = entry.id;
    bot.in_position = true;
    bot.trades += 1;
    bot.last_error = '';
    sim.scripts.addLog(bot, `${wantLong ? 'buy' : 'sell'} ${bot.lots.toFixed(2)} ${bot.symbol} at ${position.openPrice}`);
  } catch (error) {
    // A refused order (not enough money) is reported but the expert keeps running.
    if (!(error instanceof SimError)) throw error;
    bot.last_error = error.message;
    sim.scripts.addLog(bot, `order refused: ${error.message}`);
  }
}

