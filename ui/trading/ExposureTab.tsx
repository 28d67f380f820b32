import { memo, useMemo } from 'react';
import { GridHead, type Heading } from '../session/GridHead';
import { priceDigits } from '../session/orders';
import { ownValue } from '../session/ownValue';
import { positionIndex } from '../session/positionIndex';
import { useStore } from '../session/useStore';
import { exposureRowsBySymbol, exposureTotal, netLotsClass, netLotsText, type ExposureRow } from './exposure';
import { formatMoneySpaced } from './format';
import { INCOMPLETE_MARK, INCOMPLETE_TITLE, totalsIncomplete } from './records';

const HEADINGS: readonly Heading[] = [
  { text: 'Symbol' },
  { text: 'Positions', right: true },
  { text: 'Buy lots', right: true },
  { text: 'Avg buy', right: true },
  { text: 'Sell lots', right: true },
  { text: 'Avg sell', right: true },
  { text: 'Net lots', right: true },
  { text: 'Profit', right: true },
];

/**
 * The Toolbox's Exposure tab: open positions summed per symbol, live with the store. Only the symbols whose
 * positions changed are summed again, and only their rows render again.
 */
export function ExposureTab() {
  const bySymbol = useStore((s) => positionIndex(s.positions).bySymbol);
  const rows = useMemo(() => exposureRowsBySymbol(bySymbol), [bySymbol]);
  // Open positions whose figures could not be read are in no row: the total says it leaves them out.
  const isIncomplete = useStore((s) => totalsIncomplete(s.unreadablePositions));
  const total = exposureTotal(rows);
  return (
    <table className="grid trade">
      <GridHead headings={HEADINGS} />
      <tbody>
        {rows.map((row) => (
          <ExposureRowCells key={row.symbol} row={row} />
        ))}
        {rows.length === 0 && !isIncomplete ? (
          <tr>
            <td colSpan={8} className="muted">
              No open positions.
            </td>
          </tr>
        ) : (
          <tr className="total">
            <td colSpan={7}>
              <b>Total</b>
              {isIncomplete ? (
                <span className="incomplete" title={INCOMPLETE_TITLE}>
                  {' '}
                  {INCOMPLETE_MARK}
                </span>
              ) : null}
            </td>
            <td className={`r ${total >= 0 ? 'up' : 'down'}`}>
              <b>{rows.length > 0 ? formatMoneySpaced(total) : ''}</b>
            </td>
          </tr>
        )}
      </tbody>
    </table>
  );
}

/** One symbol's row; it renders again only for a new row of figures. */
const ExposureRowCells = memo(function ExposureRowCells({ row }: { row: ExposureRow }) {
  // The digits change when the instrument list arrives.
  useStore((s) => ownValue(s.instruments, row.symbol));
  const digits = priceDigits(row.symbol);
  const netClass = netLotsClass(row.net);
  return (
    <tr>
      <td>{row.symbol}</td>
      <td className="r">{row.count}</td>
      <td className="r">{row.buyLots.toFixed(2)}</td>
      <td className="r">{row.avgBuy === null ? '' : row.avgBuy.toFixed(digits)}</td>
      <td className="r">{row.sellLots.toFixed(2)}</td>
      <td className="r">{row.avgSell === null ? '' : row.avgSell.toFixed(digits)}</td>
      <td className={netClass ? `r ${netClass}` : 'r'}>{netLotsText(row.net)}</td>
      <td className={`r ${row.profit >= 0 ? 'up' : 'down'}`}>{formatMoneySpaced(row.profit)}</td>
    </tr>
  );
});
