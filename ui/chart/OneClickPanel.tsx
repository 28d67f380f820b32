import { useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { watchOneClickButton, type OneClickSide } from './oneClickPrice';
import { lotsFromText, lotsText } from './oneClickRules';

interface OneClickPanelProps {
  symbol: string;
  digits: number;
  lots: number;
  setLots: (lots: number) => void;
  bottom: boolean;
  onOrder: (side: 'BUY' | 'SELL', lots: number) => void;
}

interface OneClickButtonProps {
  side: OneClickSide;
  symbol: string;
  digits: number;
  lots: number;
  onOrder: (side: 'BUY' | 'SELL', lots: number) => void;
}

/**
 * One side's button at its live price. Its colour (the button's class) and its price box are the watch's
 * (`watchOneClickButton`), filled when it mounts and on every tick; it renders for its symbol, digits and lot
 * size alone, and the lot field beside it is never rendered by a tick.
 */
function OneClickButton({ side, symbol, digits, lots, onOrder }: OneClickButtonProps) {
  const button = useRef<HTMLButtonElement>(null);
  const price = useRef<HTMLElement>(null);
  useLayoutEffect(
    () => watchOneClickButton({ button: button.current, price: price.current }, side, symbol, digits),
    [side, symbol, digits],
  );
  return (
    <button ref={button} type="button" onClick={() => onOrder(side, lots)}>
      {side}
      <em ref={price} />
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
