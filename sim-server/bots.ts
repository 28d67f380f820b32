import { periodStart, type Timeframe } from './candles';
import { SimError } from './errors';
import { evaluatePine } from './pine';
import type { Simulator } from './simulator';
import type { BotState } from './scripts';

// Experts: each running bot evaluates its strategy when a bar of its timeframe closes and follows the signal of
// that closed bar with a market order of its own volume (an opposite signal first closes its position).

/** Closed bars a bot evaluates its strategy over. */
export const BOT_BARS = 300;

export function runBots(sim: Simulator): void {
  for (const bot of sim.scripts.bots) {
    if (!bot.active) continue;
    try {
      step(sim, bot);
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error);
      bot.last_error = message;
      bot.active = false;
      sim.scripts.addLog(bot, `stopped on error: ${message}`);
    }
  }
}

function step(sim: Simulator, bot: BotState): void {
  const tf = bot.tf as Timeframe;
  const current = periodStart(sim.now(), tf);
  if (bot.lastBar === 0) {
    bot.lastBar = current;
    return;
  }
  if (current <= bot.lastBar) return;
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
  const signals = evaluatePine(script.source, bars, bot.inputs, { symbol: bot.symbol, tf: bot.tf }).signals.filter((x) => x.bar === bars.length - 1);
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

