import { useEffect, useRef, useState } from 'react';
import { GridHead, type Heading } from '../session/GridHead';
import { api } from '../session/api';
import { priceDigits } from '../session/orders';
import type { HistoryDeal } from '../session/types';
import { HISTORY_RANGE, historyRow } from './historyRows';


const HEADINGS: readonly Heading[] = [
  { text: 'Time' },
  { text: 'Ticket', right: true },
  { text: 'Type' },
  { text: 'Volume', right: true },
  { text: 'Symbol' },
  { text: 'Price', right: true },
  { text: 'S / L', right: true },
  { text: 'T / P', right: true },
  { text: 'Time' },
  { text: 'Price', right: true },
  { text: 'Commission', right: true },
  { text: 'Swap', right: true },
  { text: 'Profit', right: true },
  { text: 'Comment' },
];

/** The Toolbox's History tab: the last month's closed deals, loaded each time the tab is shown. */
export function HistoryTab() {
  const [deals, setDeals] = useState<HistoryDeal[]>([]);
  // One request per mount: the development double run of the effect reads the same reply instead of asking again.
  const request = useRef<Promise<HistoryDeal[]> | null>(null);
  useEffect(() => {
    let isShown = true;
    request.current ??= api.history(HISTORY_RANGE);
    request.current.then(
      (reply) => {
        if (isShown) setDeals(reply);
      },
      () => {
        // A failed load shows an empty table without a message; the next visit to the tab tries again.
      },
    );
    return () => {
      isShown = false;
    };
  }, []);
  return (
    <table className="grid trade">
      <GridHead headings={HEADINGS} />
      <tbody>
        {deals.map((deal, i) => {
          const row = historyRow(deal, priceDigits(deal.symbol));
          return (
            <tr key={`${i}:${deal.id}`}>
              <td>{row.openTime}</td>
              <td className="r">{row.ticket}</td>
              <td className={row.typeClass}>{row.type}</td>
              <td className="r">{row.volume}</td>
              <td>{row.symbol}</td>
              <td className="r">{row.openPrice}</td>
              <td className="r">{row.sl}</td>
              <td className="r">{row.tp}</td>
              <td>{row.closeTime}</td>
              <td className="r">{row.closePrice}</td>
              <td className="r">{row.commission}</td>
              <td className="r">{row.swap}</td>
              <td className={`r ${row.profitClass}`}>{row.profit}</td>
              <td>{row.comment}</td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}
