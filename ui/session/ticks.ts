import { checkAlerts } from './alerts';
import { ownValue } from './ownValue';
import { hasOpenPosition, revalue } from './revaluation';
import { getState, setState } from './store';
import type { Tick } from './quote';
import type { StoreState, TickPoint } from './types';

// The tick path of the price stream: every quote updates the store in one write (quote, direction, tick
// history, and the revalued account when the symbol has an open position), then the alert rules are checked.
// It runs thousands of times a second, so it builds new maps only for the keys it changes, and only for the
// symbols of the instrument list: every new key grows each map copied on every later tick.

/** Points kept per symbol for the tick chart, oldest first. */
export const TICK_HISTORY_LIMIT = 300;

type Copy<V> = (map: Readonly<Record<string, V>>) => Record<string, V>;

/**
 * Publishes a new map for every change while the changes themselves are made on a private working object.
 * The engine copies a map of a few dozen symbols several times faster from a long-lived object than from the
 * copy it made the tick before, which is what a plain `{ ...map, [symbol]: value }` chain does. Published maps
 * are never touched again, so selectors still see each change as a new identity. When another writer replaced
 * the store's map (the start-up snapshot), the working object starts over from that map.
 *
 * Each map passes its own two copy functions, written out at the call: a copy site that only ever meets one
 * kind of map stays on the engine's fast path, and growing a map (a new symbol) would spoil that for the
 * copies of the settled map if both went through one site.
 */
function mapPublisher<V>(
  copyGrown: Copy<V>,
  copySettled: Copy<V>,
): (current: Readonly<Record<string, V>>, key: string, value: V) => Record<string, V> {
  let work: Record<string, V> = {};
  let published: Readonly<Record<string, V>> | null = null;
  return (current, key, value) => {
    if (current !== published) work = copyGrown(current);
    if (Object.prototype.hasOwnProperty.call(work, key)) {
      work[key] = value;
      published = copySettled(work);
    } else {
      work[key] = value;
      // Keys added one by one would leave the working object a slow dictionary; its copy is compact.
      work = copyGrown(work);
      published = copyGrown(work);
    }
    return published as Record<string, V>;
  };
}

const publishTicks = mapPublisher<Tick>(
  (map) => ({ ...map }),
  (map) => ({ ...map }),
);
const publishDirections = mapPublisher<number>(
  (map) => ({ ...map }),
  (map) => ({ ...map }),
);
const publishHistories = mapPublisher<TickPoint[]>(
  (map) => ({ ...map }),
  (map) => ({ ...map }),
);

/** Working tick histories (oldest first) by symbol, valid for the store's history map `historiesPublished`. */
const historyWork = new Map<string, TickPoint[]>();
let historiesPublished: Readonly<Record<string, TickPoint[]>> | null = null;

/** The symbol's history with one point more, at most the limit, as a new list; stored lists are never touched. */
function nextHistory(histories: Readonly<Record<string, TickPoint[]>>, symbol: string, point: TickPoint): TickPoint[] {
  if (histories !== historiesPublished) historyWork.clear();
  let work = historyWork.get(symbol);
  if (work === undefined) {
    work = (ownValue(histories, symbol) ?? []).slice(-TICK_HISTORY_LIMIT);
    historyWork.set(symbol, work);
  }
  work.push(point);
  if (work.length > TICK_HISTORY_LIMIT) work.shift();
  return work.slice();
}

/**
 * Applies one quote. `receivedAt` (epoch ms) dates the history point of a quote without a timestamp. Every tick
 * is applied in full even when bid and ask repeat: the quote and its time are replaced, positions are revalued,
 * alerts are checked; only the history grows solely on a changed bid or ask. A quote of a symbol outside the
 * instrument list is dropped: thousands of made-up symbols would each make every later tick copy bigger maps.
 */
export function applyTick(tick: Tick, receivedAt: number): void {
  const state = getState();
  const { symbol } = tick;
  if (!Object.hasOwn(state.instruments, symbol)) return;
  const previous = ownValue(state.ticks, symbol);
  const ticks = publishTicks(state.ticks, symbol, tick);
  const update: Partial<StoreState> = { ticks };

  // A change of the ask alone never turns the direction.
  const oldDirection = ownValue(state.dir, symbol);
  let direction = oldDirection ?? 0;
  if (previous !== undefined && tick.bid !== previous.bid) direction = tick.bid > previous.bid ? 1 : -1;
  if (direction !== oldDirection) update.dir = publishDirections(state.dir, symbol, direction);

  if (previous === undefined || previous.bid !== tick.bid || previous.ask !== tick.ask) {
    const point: TickPoint = { t: tick.timestamp || receivedAt, b: tick.bid, a: tick.ask };
    historiesPublished = publishHistories(state.tickHist, symbol, nextHistory(state.tickHist, symbol, point));
    update.tickHist = historiesPublished;
  }

  setState(hasOpenPosition(symbol) ? { ...update, ...revalue(ticks) } : update);
  if (getState().alerts.length > 0) checkAlerts(tick);
}
