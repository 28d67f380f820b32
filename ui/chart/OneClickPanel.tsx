import { useState, type KeyboardEvent } from 'react';
import { ownValue as own } from '../session/ownValue';
import { useStore } from '../session/useStore';
import { directionClass, lotsFromText, lotsText, splitPrice } from './oneClickRules';

/** A price on a one-click button: small leading figures, two big ones, the raised last digit. */
export function SplitPrice({ v, d }: { v: number | undefined; d: number }) {
  if (v === undefined || !(v > 0)) return <em>—</em>;
  const parts = splitPrice(v, d);
  return (
    <em>
      <small>{parts.small}</small>
      <strong>{parts.big}</strong>
      {parts.sup && <sup>{parts.sup}</sup>}
    </em>
  );
}

interface OneClickPanelProps {
  symbol: string;
  digits: number;
  lots: number;
  setLots: (lots: number) => void;
  bottom: boolean;
  onOrder: (side: 'BUY' | 'SELL', lots: number) => void;
}

interface OneClickButtonProps {
  side: 'BUY' | 'SELL';
  symbol: string;
  digits: number;
  lots: number;
  onOrder: (side: 'BUY' | 'SELL', lots: number) => void;
}

/**
 * One side's button at its live price: the only part of the panel a tick renders, and only when its own price
 * or the direction changed. The lot field beside it is never rendered by a tick.
 */
function OneClickButton({ side, symbol, digits, lots, onOrder }: OneClickButtonProps) {
  const price = useStore((s) => {
    const tick = own(s.ticks, symbol);
    return side === 'BUY' ? tick?.ask : tick?.bid;
  });
  const direction = directionClass(useStore((s) => own(s.dir, symbol)));
  const sideClass = side === 'BUY' ? 'buy' : 'sell';
  return (
    <button type="button" className={`oc ${sideClass} ${direction}`.trim()} onClick={() => onOrder(side, lots)}>
      {side}
      <SplitPrice v={price} d={digits} />
    </button>
  );
}

/** SELL and BUY at the live prices with the chart's lot size between them; shown only to logins that may trade. */
export function OneClickPanel({ symbol, digits, lots, setLots, bottom, onOrder }: OneClickPanelProps) {
  // The field keeps what is typed ("0." on the way to "0.5"); the lot size follows whenever it reads as a lot.
  const [text, setText] = useState<string | null>(null);
  const normalise = () => setText(null);
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') normalise();
  };
  return (
    <div className={bottom ? 'oneclick bottom' : 'oneclick'}>
      <OneClickButton side="SELL" symbol={symbol} digits={digits} lots={lots} onOrder={onOrder} />
      <input
        className="oc-lots"
        aria-label="Lots"
        value={text ?? lotsText(lots)}
        onChange={(e) => {
          setText(e.target.value);
          const next = lotsFromText(e.target.value);
          if (next !== null) setLots(next);
        }}
        onBlur={normalise}
        onKeyDown={onKey}
      />
      <OneClickButton side="BUY" symbol={symbol} digits={digits} lots={lots} onOrder={onOrder} />
    </div>
  );
}
