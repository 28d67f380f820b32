import { useEffect, useId, useRef, useState } from 'react';
import { LogoMark } from '../session/Logo';
import { refreshAccount } from '../session/marketData';
import { placeOrderWithRequote, priceDigits } from '../session/orders';
import { ownValue } from '../session/ownValue';
import { addJournal } from '../session/store';
import { useStore } from '../session/useStore';
import { formatPrice, READ_ONLY_NOTE, TRAILING_LEVELS, trailingLevelText } from './format';
import {
  ORDER_BUTTON_TEXTS,
  ORDER_TYPES,
  orderTypeOf,
  ticketError,
  ticketFooter,
  ticketJournalLine,
  ticketRequest,
  type Side,
  type TicketFields,
} from './orderTicket';
import { ticketLots, tidyTicketVolume } from './volume';


function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export interface OrderDialogProps {
  symbol: string;
  onClose: () => void;
}

/** The order ticket: a market or pending order for one symbol with volume, stops and trailing stop. */
// `symbol` is read only when the ticket opens; a later change of the selected symbol leaves the ticket as it is.
export function OrderDialog({ symbol: initialSymbol, onClose }: OrderDialogProps) {
  const [fields, setFields] = useState<TicketFields>(() => ({
    symbol: initialSymbol,
    volume: '0.10',
    sl: '',
    tp: '',
    comment: '',
    type: 'MARKET',
    price: '',
    trailing: 0,
  }));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const inFlight = useRef(false);
  // A reply that arrives after the ticket was closed must not close a ticket opened since.
  const isMounted = useRef(false);
  useEffect(() => {
    isMounted.current = true;
    return () => {
      isMounted.current = false;
    };
  }, []);

  const order = useStore((s) => s.order);
  const ticks = useStore((s) => s.ticks);
  const instruments = useStore((s) => s.instruments);
  const account = useStore((s) => s.account);
  const readOnly = useStore((s) => s.session?.readOnly ?? true);
  const id = useId();

  const { symbol } = fields;
  const tick = ownValue(ticks, symbol);
  const digits = priceDigits(symbol);
  const instrument = ownValue(instruments, symbol);
  const quoted = order.filter((s) => ticks[s] !== undefined);
  const choices = quoted.includes(symbol) ? quoted : [symbol, ...quoted];
  const set = (change: Partial<TicketFields>) => setFields((current) => ({ ...current, ...change }));

  const place = async (side: Side) => {
    if (inFlight.current) return;
    const problem = ticketError(fields);
    if (problem) {
      setError(problem);
      return;
    }
    const request = ticketRequest(fields, side);
    inFlight.current = true;
    setBusy(true);
    setError(null);
    try {
      await placeOrderWithRequote(request);
    } catch (failure) {
      setError(messageOf(failure));
      return;
    } finally {
      inFlight.current = false;
      setBusy(false);
    }
    addJournal(ticketJournalLine(request, fields.comment));
    void refreshAccount();
    if (isMounted.current) onClose();
  };

  const buttons = ORDER_BUTTON_TEXTS[fields.type];
  const canSend = !busy && !readOnly && tick !== undefined;
  const zero = formatPrice(0, digits);
  return (
    <div
      className="modal-bg"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div className="dialog order" role="dialog" aria-modal="true" aria-label="Order">
        <div className="dialog-title">
          <span>
            <LogoMark /> Order
          </span>
          <span className="x" role="button" aria-label="Close" onClick={onClose}>
            ×
          </span>
        </div>
        <div className="form">
          <label htmlFor={`${id}-symbol`}>Symbol:</label>
          <select
            id={`${id}-symbol`}
            value={symbol}
            // Prices typed for one symbol mean nothing for another; the volume still applies.
            onChange={(e) => set({ symbol: e.target.value, price: '', sl: '', tp: '' })}
          >
            {choices.map((s) => (
              <option key={s} value={s}>
                {ownValue(instruments, s)?.name ? `${s}, ${instruments[s].name}` : s}
              </option>
            ))}
          </select>
          <label htmlFor={`${id}-volume`}>Volume:</label>
          <input
            id={`${id}-volume`}
            className="short"
            inputMode="decimal"
            value={fields.volume}
            onChange={(e) => set({ volume: e.target.value })}
            onBlur={() => set({ volume: tidyTicketVolume(fields.volume) })}
          />
          <label htmlFor={`${id}-sl`}>Stop Loss:</label>
          <div className="pair">
            <input id={`${id}-sl`} inputMode="decimal" placeholder={zero} value={fields.sl} onChange={(e) => set({ sl: e.target.value })} />
            <label htmlFor={`${id}-tp`}>Take Profit:</label>
            <input id={`${id}-tp`} inputMode="decimal" placeholder={zero} value={fields.tp} onChange={(e) => set({ tp: e.target.value })} />
          </div>
          <label htmlFor={`${id}-trailing`}>Trailing Stop:</label>
          <select
            id={`${id}-trailing`}
            className="short"
            value={fields.trailing}
            onChange={(e) => set({ trailing: Number(e.target.value) })}
          >
            {TRAILING_LEVELS.map((level) => (
              <option key={level} value={level}>
                {trailingLevelText(level)}
              </option>
            ))}
          </select>
          <label htmlFor={`${id}-comment`}>Comment:</label>
          <input id={`${id}-comment`} value={fields.comment} onChange={(e) => set({ comment: e.target.value })} />
          <label htmlFor={`${id}-type`}>Type:</label>
          <select id={`${id}-type`} value={fields.type} onChange={(e) => set({ type: orderTypeOf(e.target.value) })}>
            {ORDER_TYPES.map((type) => (
              <option key={type.value} value={type.value}>
                {type.label}
              </option>
            ))}
          </select>
          {fields.type !== 'MARKET' && (
            <>
              <label htmlFor={`${id}-price`}>Price:</label>
              <input
                id={`${id}-price`}
                inputMode="decimal"
                placeholder={tick ? formatPrice(tick.bid, digits) : ''}
                value={fields.price}
                onChange={(e) => set({ price: e.target.value })}
              />
            </>
          )}
        </div>
        <div className="quotes">
          <span className="sell">{tick ? formatPrice(tick.bid, digits) : '—'}</span>
          <span className="buy">{tick ? formatPrice(tick.ask, digits) : '—'}</span>
        </div>
        {error !== null && <div className="error">{error}</div>}
        <div className="actions">
          <button type="button" className="btn-sell" disabled={!canSend} onClick={() => void place('SELL')}>
            {buttons.sell}
          </button>
          <button type="button" className="btn-buy" disabled={!canSend} onClick={() => void place('BUY')}>
            {buttons.buy}
          </button>
        </div>
        {readOnly && <div className="muted order-note">{READ_ONLY_NOTE}</div>}
        <div className="foot">
          {ticketFooter({ symbol, lots: ticketLots(fields.volume), tick, digits, instrument, account, ticks })}
        </div>
      </div>
    </div>
  );
}
