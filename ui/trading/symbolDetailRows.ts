import type { Instrument, Tick, TickPoint } from '../session/types';
import { contractSizeFor } from './contractSize';
import { formatMoneySpaced, formatPrice } from './format';
import { chargedLeverage, marginIn } from './margin';
import { pointOf, spreadPoints } from './quotes';

// The rows of Market Watch's Details tab for one symbol, each a label and its value text.

export interface DetailRow {
  label: string;
  value: string;
}

export interface DetailInput {
  symbol: string;
  instrument: Instrument | undefined;
  tick: Tick | undefined;
  history: readonly TickPoint[] | undefined;
  digits: number;
  /** The account's leverage, when there is an account: the lower of it and the instrument's is charged. */
  accountLeverage: number | undefined;
  /** Every quote, for converting the margin into dollars. */
  ticks: Readonly<Record<string, Tick>>;
}

const MISSING = '—';
/** The margin row is labelled in dollars, so it is counted in dollars whatever the symbol is quoted in. */
const MARGIN_CURRENCY = 'USD';

const grouped = new Intl.NumberFormat('en-US', { maximumFractionDigits: 20 });

/** The 15 rows in their order; without a tick the quote rows and the margin show "—". */
export function symbolDetailRows({ symbol, instrument, tick, history, digits, accountLeverage, ticks }: DetailInput): DetailRow[] {
  const price = (value: number) => formatPrice(value, digits);
  const bids = (history ?? []).map((point) => point.b).filter(Number.isFinite);
  const contractSize = contractSizeFor(symbol);
  const leverage = chargedLeverage(accountLeverage, instrument);
  const margin = tick
    ? marginIn({ symbol, instrument, price: tick.ask, lots: 1, leverage, currency: MARGIN_CURRENCY, ticks })
    : null;
  return [
    { label: 'Symbol', value: symbol },
    { label: 'Description', value: instrument?.name || symbol },
    { label: 'Bid', value: tick ? price(tick.bid) : MISSING },
    { label: 'Ask', value: tick ? price(tick.ask) : MISSING },
    { label: 'Spread', value: tick ? `${spreadPoints(tick.bid, tick.ask, digits)} points` : MISSING },
    { label: 'Session high (ticks)', value: bids.length ? price(Math.max(...bids)) : MISSING },
    { label: 'Session low (ticks)', value: bids.length ? price(Math.min(...bids)) : MISSING },
    { label: 'Digits', value: String(digits) },
    { label: 'Point', value: price(pointOf(digits)) },
    { label: 'Contract size', value: `${grouped.format(contractSize)} per lot` },
    { label: 'Leverage', value: `1:${leverage}` },
    { label: 'Margin for 1 lot', value: margin === null ? MISSING : `${formatMoneySpaced(margin)} ${MARGIN_CURRENCY}` },
    { label: 'Volume min / step', value: '0.01 / 0.01' },
    { label: 'Trade mode', value: 'Full access' },
    { label: 'Execution', value: 'Market' },
  ];
}
