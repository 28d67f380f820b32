import { memo, useEffect, useLayoutEffect, useRef, useState, type ComponentType } from 'react';
import { priceDigits } from '../session/orders';
import { ownValue } from '../session/ownValue';
import { selectSymbol } from '../session/store';
import { useStore } from '../session/useStore';
import { measureFiguresAgain } from './figureWidth';
import { clockText } from './format';
import { OneClickTrading } from './OneClickTrading';
import { watchQuote } from './liveRows';
import { SymbolDetails } from './SymbolDetails';
import { TickChart } from './TickChart';
import { useListedSymbols } from './useListedSymbols';

export const MARKET_WATCH_TABS = ['Symbols', 'Details', 'Trading', 'Ticks'] as const;
export type MarketWatchTab = (typeof MARKET_WATCH_TABS)[number];

const TAB_BODIES: Readonly<Record<Exclude<MarketWatchTab, 'Symbols'>, ComponentType>> = {
  Details: SymbolDetails,
  Trading: OneClickTrading,
  Ticks: TickChart,
};

export interface MarketWatchProps {
  onOrder: (symbol: string) => void;
  onClose: () => void;
}

/** The live quotes of every priced symbol, with the selected symbol's details, one-click cards and tick chart. */
export function MarketWatch({ onOrder, onClose }: MarketWatchProps) {
  const [tab, setTab] = useState<MarketWatchTab>('Symbols');
  const Body = tab === 'Symbols' ? null : TAB_BODIES[tab];
  return (
    <div className="panel mw-panel">
      <div className="panel-title">
        <TitleClock />
        <span className="x" title="Close (Ctrl+M)" onClick={onClose}>
          ×
        </span>
      </div>
      {Body ? (
        <div className="mw-body">
          <Body />
        </div>
      ) : (
        <QuotesTable onOrder={onOrder} />
      )}
      <div className="tabs small">
        {MARKET_WATCH_TABS.map((name) => (
          <span key={name} className={name === tab ? 'on' : undefined} onClick={() => setTab(name)}>
            {name}
          </span>
        ))}
      </div>
    </div>
  );
}

/** The title with the page's local time: it alone renders every second, not the quotes under it. */
function TitleClock() {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const clock = setInterval(() => setNow(new Date()), 1000);
    return () => clearInterval(clock);
  }, []);
  return `Market Watch: ${clockText(now)}`;
}

function QuotesTable({ onOrder }: Pick<MarketWatchProps, 'onOrder'>) {
  const symbols = useListedSymbols();
  const table = useRef<HTMLTableElement>(null);
  // The table takes a smaller font in a narrow column: its figures' boxes are measured again for the new width.
  useLayoutEffect(() => {
    const element = table.current;
    if (!element || typeof ResizeObserver !== 'function') return;
    const sizes = new ResizeObserver(() => measureFiguresAgain(element));
    sizes.observe(element);
    return () => sizes.disconnect();
  }, []);
  return (
    <div className="mw-place">
      <table ref={table} className="grid mw">
        <thead>
          <tr>
            <th>Symbol</th>
            <th className="r">Bid</th>
            <th className="r">Ask</th>
            <th className="r muted">!</th>
          </tr>
        </thead>
        <tbody>
          {symbols.map((symbol) => (
            <QuoteRow key={symbol} symbol={symbol} onOrder={onOrder} />
          ))}
        </tbody>
      </table>
    </div>
  );
}

/**
 * One symbol's quote. Its figures (the square's colour, bid, ask, spread) are elements it renders empty, which
 * its symbol's watch fills (`watchQuote`): ticks render no row. It renders when it is selected or its symbol's
 * record (and so its digits) changes.
 */
const QuoteRow = memo(function QuoteRow({ symbol, onOrder }: { symbol: string } & Pick<MarketWatchProps, 'onOrder'>) {
  const isSelected = useStore((s) => s.selected === symbol);
  useStore((s) => ownValue(s.instruments, symbol));
  const digits = priceDigits(symbol);
  const square = useRef<HTMLSpanElement>(null);
  const bidCell = useRef<HTMLTableCellElement>(null);
  const bid = useRef<HTMLSpanElement>(null);
  const askCell = useRef<HTMLTableCellElement>(null);
  const ask = useRef<HTMLSpanElement>(null);
  const spread = useRef<HTMLSpanElement>(null);
  useLayoutEffect(
    () =>
      watchQuote(
        { square: square.current, bidCell: bidCell.current, bid: bid.current, askCell: askCell.current, ask: ask.current, spread: spread.current },
        symbol,
        digits,
      ),
    [symbol, digits],
  );
  return (
    <tr
      className={isSelected ? 'sel' : undefined}
      onClick={() => selectSymbol(symbol)}
      onDoubleClick={() => onOrder(symbol)}
    >
      <td>
        <span ref={square} />
        {symbol}
      </td>
      <td ref={bidCell}>
        <span ref={bid} className="fig" />
      </td>
      <td ref={askCell}>
        <span ref={ask} className="fig" />
      </td>
      <td className="r muted">
        <span ref={spread} className="fig" />
      </td>
    </tr>
  );
});
