import { periodStart, type Timeframe } from './candles';
import { SimError } from './errors';
import type { ExpertRun } from './scriptJob';
import { scriptJob } from './scriptPool';
import type { Simulator } from './simulator';
import type { BotState } from './scripts';

// Experts: each running bot evaluates its strategy when a bar of its timeframe closes and follows the signal of
// that closed bar with a market order of its own volume (an opposite signal first closes its position).

/** Closed bars a bot evaluates its strategy over. */
export const BOT_BARS = 300;

/** Bots whose evaluation is on its way, with the promise that settles when the bot has acted on it. */
const evaluating = new WeakMap<BotState, Promise<void>>();

/**
 * Lets every running bot act on a bar that has closed since its last run. With `force` (a test control) each
 * running bot acts at once on the newest closed bar, even one it acted on already or the bar it started in, so
 * tests need not wait for a real bar to close. The strategies are evaluated on the script threads; the promise
 * settles with the number of running bots once every bot has acted.
 */
export async function runBots(sim: Simulator, force = false): Promise<number> {
  let ran = 0;
  const acting: Promise<void>[] = [];
  for (const bot of sim.scripts.bots) {
    if (!bot.active) continue;
    ran += 1;
    // One evaluation at a time: a bar close (or a forced run) during one waits for it instead of adding another.
    const pending = evaluating.get(bot);
    if (pending) {
      acting.push(pending);
      continue;
    }
    try {
      const evaluation = evaluate(sim, bot, force);
      if (!evaluation) continue;
      const done = evaluation
        .then((run) => act(sim, bot, run))
        .catch((error: unknown) => stopOnError(sim, bot, error))
        .finally(() => evaluating.delete(bot));
      evaluating.set(bot, done);
      acting.push(done);
    } catch (error) {
      stopOnError(sim, bot, error);
    }
  }
  await Promise.all(acting);
  return ran;
}

function stopOnError(sim: Simulator, bot: BotState, error: unknown): void {
  const message = error instanceof Error ? error.message : String(error);
  bot.last_error = message;
  bot.active = false;
  sim.scripts.addLog(bot, `stopped on error: ${message}`);
}

/** Starts the evaluation of a bot whose bar has closed; null when there is nothing to act on yet. */
function evaluate(sim: Simulator, bot: BotState, force: boolean): Promise<ExpertRun> | null {
  const tf = bot.tf as Timeframe;
  const current = periodStart(sim.now(), tf);
  if (!force) {
    if (bot.lastBar === 0) {
      bot.lastBar = current;
      return null;
    }
    if (current <= bot.lastBar) return null;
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
  // The same evaluation and limits as a chart or editor run; a script fault stops the bot with its message.
  const job = scriptJob(sim, script.source, bot.inputs, bot.symbol, tf, BOT_BARS, current);
  return sim.scriptPool.evaluate(bot.clientId, { ...job, kind: 'expert' });
}

/** Follows the orders of the bar that closed; as in the back-test they fill at the next open, which is now. */
function act(sim: Simulator, bot: BotState, run: ExpertRun): void {
  // Deleted, stopped or reset while its evaluation ran: the bot no longer trades.
  if (!bot.active || !sim.scripts.bots.includes(bot)) return;
  if (run.error !== null) throw new Error(run.error);

  const positions = sim.trading.account(bot.account_no).positions;
  const signals = run.signals;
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

