import { afterEach, describe, expect, it } from 'vitest';
import { runBots } from './bots';
import { Simulator } from './simulator';

const ALWAYS_LONG = `//@version=5
strategy("Always Long")
if close > 0
    strategy.entry("L", strategy.long)
`;
const FLIP = `//@version=5
strategy("Flip")
goLong = input.bool(true, "Long")
if goLong
    strategy.entry("L", strategy.long)
if not goLong
    strategy.entry("S", strategy.short)
`;

const made: Simulator[] = [];
afterEach(async () => {
  await Promise.all(made.splice(0).map((sim) => sim.close()));
});

function setup(source: string) {
  let clock = Date.UTC(2026, 11, 9, 10, 0, 30);
  const sim = new Simulator(5, () => clock, { threads: 2 });
  made.push(sim);
  const scriptId = sim.scripts.save('client-1', undefined, 'Test strategy', source);
  const botId = sim.scripts.createBot('client-1', '10001', scriptId, 'EURUSD', 'M1', 0.2, {});
  const bot = sim.scripts.findBot('client-1', botId);
  let move = 0.0001;
  const advance = async (ms: number) => {
    clock += ms;
    // A changed quote in every minute, so every minute has its bar (a quote at the last close opens none).
    move = -move;
    const q = sim.market.quote('EURUSD')!;
    sim.market.setQuote('EURUSD', q.bid + move, q.ask + move);
    await sim.housekeeping();
  };
  return { sim, bot, advance };
}

describe('experts', () => {
  it('do nothing while stopped, then trade at the close of the next bar with their own volume', async () => {
    const { sim, bot, advance } = setup(ALWAYS_LONG);
    await advance(120000);
    expect(sim.trading.positionRecords('10001')).toEqual([]);
    sim.scripts.setActive('client-1', bot.id, true);
    await advance(1000); // still the bar it started in
    expect(sim.trading.positionRecords('10001')).toEqual([]);
    await advance(60000);
    const [position] = sim.trading.positionRecords('10001');
    expect(position).toMatchObject({ side: 'BUY', lots: 0.2, comment: 'expert Test strategy', status: 'OPEN' });
    expect(bot).toMatchObject({ trades: 1, in_position: true, last_error: '' });
    await advance(60000); // same direction again: no second position
    expect(sim.trading.positionRecords('10001')).toHaveLength(1);
  });

  it('act at the close of the bar they were started in, though no round ran in between', async () => {
    const { sim, bot, advance } = setup(ALWAYS_LONG);
    await advance(29_900); // 10:00:59.9, the last moment of the bar
    sim.scripts.setActive('client-1', bot.id, true);
    await advance(200);
    expect(sim.trading.positionRecords('10001')).toHaveLength(1);
  });

  it('reverse on an opposite signal and note a position closed by someone else', async () => {
    const { sim, bot, advance } = setup(FLIP);
    sim.scripts.setActive('client-1', bot.id, true);
    await advance(1000);
    await advance(60000);
    const first = sim.trading.positionRecords('10001')[0];
    bot.inputs = { Long: false };
    await advance(60000);
    const [second] = sim.trading.positionRecords('10001');
    expect(second.side).toBe('SELL');
    expect(sim.trading.historyRecords('10001', 1)[0]).toMatchObject({ id: first.id, comment: 'expert Test strategy' });
    sim.trading.close('10001', String(second.id));
    await advance(60000);
    expect(bot.log.some((l) => l.message === 'position closed outside the expert')).toBe(true);
    expect(bot.trades).toBe(3);
  });

  it('close their position on a close signal naming their entry', async () => {
    const { sim, bot, advance } = setup(`//@version=5
strategy("Alternate")
odd = math.floor(time / 60000) % 2 == 1
if not odd
    strategy.entry("L", strategy.long)
if odd
    strategy.close("L")
`);
    sim.scripts.setActive('client-1', bot.id, true);
    await advance(1000);
    await advance(60000);
    await advance(60000);
    const opened = bot.trades;
    expect(opened).toBe(1);
    const positionsAfter = [sim.trading.positionRecords('10001').length];
    await advance(60000);
    positionsAfter.push(sim.trading.positionRecords('10001').length);
    // One minute holds, the next closes (or the other way round): both states are seen.
    expect(positionsAfter.sort()).toEqual([0, 1]);
    expect(bot.log.some((l) => /^closed buy 0.20 EURUSD on a close signal$/.test(l.message))).toBe(true);
  });

  it('stop with the error when their script can no longer run', async () => {
    const { sim, bot, advance } = setup(ALWAYS_LONG);
    sim.scripts.setActive('client-1', bot.id, true);
    await advance(1000);
    sim.scripts.scripts[0].source = '//@version=5\nstrategy("Broken")\nplot(nothing)\n';
    await advance(60000);
    expect(bot).toMatchObject({ active: false, last_error: "Line 3: Undeclared identifier 'nothing'" });
  });
  it('act at once on the newest closed bar when an evaluation is forced, without trading twice on it', async () => {
    const { sim, bot, advance } = setup(ALWAYS_LONG);
    await advance(120000);
    expect(await runBots(sim, true)).toBe(0); // a stopped bot is not run
    sim.scripts.setActive('client-1', bot.id, true);
    expect(await runBots(sim, true)).toBe(1);
    expect(sim.trading.positionRecords('10001')).toHaveLength(1);
    expect(bot).toMatchObject({ trades: 1, in_position: true, last_log: expect.stringMatching(/^buy 0.20 EURUSD at /) });
    await runBots(sim, true);
    expect(sim.trading.positionRecords('10001')).toHaveLength(1);
  });

  it('stop with "not a strategy" when their script became an indicator', async () => {
    const { sim, bot } = setup(ALWAYS_LONG);
    sim.scripts.setActive('client-1', bot.id, true);
    sim.scripts.scripts[0].source = '//@version=5\nindicator("Now a study")\nplot(close)\n';
    await runBots(sim, true);
    expect(bot).toMatchObject({ active: false, last_error: 'The script is not a strategy' });
    expect(bot.log.at(-1)?.message).toBe('stopped on error: The script is not a strategy');
  });

  it('are deleted with their script', () => {
    const { sim, bot } = setup(ALWAYS_LONG);
    sim.scripts.delete('client-1', bot.scriptId);
    expect(sim.scripts.botList('client-1', ['10001'])).toEqual([]);
  });
});
