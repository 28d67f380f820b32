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

/** SELL and BUY at the live prices with the chart's lot size between them; shown only to logins that may trade. */
export function OneClickPanel({ symbol, digits, lots, setLots, bottom, onOrder }: OneClickPanelProps) {
  const tick = useStore((s) => own(s.ticks, symbol));
  const dir = useStore((s) => own(s.dir, symbol));
  // The field keeps what is typed ("0." on the way to "0.5"); the lot size follows whenever it reads as a lot.
  const [text, setText] = useState<string | null>(null);
  const direction = directionClass(dir);
  const normalise = () => setText(null);
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') normalise();
  };
  return (
    <div className={bottom ? 'oneclick bottom' : 'oneclick'}>
      <button type="button" className={`oc sell ${direction}`.trim()} onClick={() => onOrder('SELL', lots)}>
        SELL
        <SplitPrice v={tick?.bid} d={digits} />
      </button>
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
      <button type="button" className={`oc buy ${direction}`.trim()} onClick={() => onOrder('BUY', lots)}>
        BUY
        <SplitPrice v={tick?.ask} d={digits} />
      </button>
    </div>
  );
}
