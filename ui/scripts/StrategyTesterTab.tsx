import type { StudyResult } from '../indicators/types';
import { fixedOrEmpty, formatDollars, formatTradeTime, summaryItems } from './tester';

interface StrategyTesterTabProps {
  result: StudyResult | null;
  symbol: string;
  tf: string;
}

/** The back-test report of the last run: summary figures, the trades newest first, and the footnote. */
export function StrategyTesterTab({ result, symbol, tf }: StrategyTesterTabProps) {
  const summary = result?.summary;
  if (!result || !summary) {
    return <div className="muted">Open a strategy script (strategy(...) with strategy.entry) and press Backtest.</div>;
  }
  const rows = result.trades.map((trade, i) => ({ trade, n: i + 1 })).reverse();
  return (
    <>
      <div className="pine-sum">
        {summaryItems(summary).map((item) => (
          <span key={item.label}>
            {item.label}
            <b className={item.className}>{item.value}</b>
          </span>
        ))}
      </div>
      <table className="grid">
        <thead>
          <tr>
            <th>#</th>
            <th>Side</th>
            <th className="r">Lots</th>
            <th>Entry</th>
            <th className="r">Price</th>
            <th>Exit</th>
            <th className="r">Price</th>
            <th>Reason</th>
            <th className="r">P/L</th>
          </tr>
        </thead>
        <tbody>
          {rows.map(({ trade, n }) => (
            <tr key={n}>
              <td>{n}</td>
              <td className={trade.side === 'long' ? 'up' : 'down'}>{trade.side}</td>
              <td className="r">{fixedOrEmpty(trade.lots, 2)}</td>
              <td>{formatTradeTime(trade.entry_time)}</td>
              <td className="r">{fixedOrEmpty(trade.entry_price, 5)}</td>
              <td>{formatTradeTime(trade.exit_time)}</td>
              <td className="r">{fixedOrEmpty(trade.exit_price, 5)}</td>
              <td>{trade.reason}</td>
              <td className={`r ${trade.pnl !== undefined && trade.pnl >= 0 ? 'up' : 'down'}`}>
                {trade.pnl !== undefined ? formatDollars(trade.pnl) : ''}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <div className="muted">
        Backtest on {result.times.length} bars of {symbol} {tf}, 0.10 lot per order, filled at the next bar&apos;s open. Past
        results don&apos;t guarantee future returns.
      </div>
    </>
  );
}
