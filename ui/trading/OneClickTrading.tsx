import { useRef, useState } from 'react';
import { priceDigits } from '../session/orders';
import { selectSymbol } from '../session/store';
import { useStore } from '../session/useStore';
import { formatPrice, READ_ONLY_NOTE } from './format';
import { oneClickDeps, oneClickTrade } from './oneClickTrade';
import { directionClass, listedSymbols } from './quotes';
import { MIN_LOTS, oneClickVolume } from './volume';

type Side = 'BUY' | 'SELL';

// Market Watch reports one-click orders in the journal only; the chart's notices belong to the chart.
const ONE_CLICK_DEPS = oneClickDeps(() => {});

/** A card per listed symbol with SELL and BUY buttons that place a market order of the one volume at once. */
export function OneClickTrading() {
  const order = useStore((s) => s.order);
  const ticks = useStore((s) => s.ticks);
  const dir = useStore((s) => s.dir);
  const readOnly = useStore((s) => s.session?.readOnly ?? true);
  const [volumeText, setVolumeText] = useState(String(MIN_LOTS));
  const [busy, setBusy] = useState('');
  // State updates land only at the next render; the ref stops a second order started before that.
  const inFlight = useRef(false);

  const place = async (symbol: string, side: Side) => {
    if (inFlight.current) return;
    inFlight.current = true;
    setBusy(symbol + side);
    try {
      await oneClickTrade(symbol, side, oneClickVolume(volumeText), ONE_CLICK_DEPS);
    } finally {
      inFlight.current = false;
      setBusy('');
    }
  };

  const disabled = readOnly || busy !== '';
  return (
    <div className="mw-trading">
      <label className="mw-lots">
        Volume
        <input
          type="text"
          inputMode="decimal"
          value={volumeText}
          onChange={(e) => setVolumeText(e.target.value)}
          onBlur={() => setVolumeText(String(oneClickVolume(volumeText)))}
        />
        lots
      </label>
      {listedSymbols(order, ticks).map((symbol) => {
        const { bid, ask } = ticks[symbol];
        const digits = priceDigits(symbol);
        const direction = directionClass(dir[symbol]);
        return (
          <div key={symbol} className="mw-tcard" data-symbol={symbol} onClick={() => selectSymbol(symbol)}>
            <b>{symbol}</b>
            <div className="mw-tbtns">
              <button
                type="button"
                className={`sell ${direction}`}
                disabled={disabled}
                onClick={(e) => {
                  e.stopPropagation();
                  void place(symbol, 'SELL');
                }}
              >
                <small>SELL</small>
                {formatPrice(bid, digits)}
              </button>
              <button
                type="button"
                className={`buy ${direction}`}
                disabled={disabled}
                onClick={(e) => {
                  e.stopPropagation();
                  void place(symbol, 'BUY');
                }}
              >
                <small>BUY</small>
                {formatPrice(ask, digits)}
              </button>
            </div>
          </div>
        );
      })}
      {readOnly && <div className="muted mw-note">{READ_ONLY_NOTE}</div>}
    </div>
  );
}
