import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Instrument, OrderRequest } from './types';

const placeOrder = vi.hoisted(() => vi.fn());
vi.mock('./api', async (importOriginal) => ({ ...(await importOriginal<typeof import('./api')>()), api: { placeOrder } }));
const refreshAccount = vi.hoisted(() => vi.fn(async () => undefined));
vi.mock('./marketData', () => ({ refreshAccount }));

import { ApiError } from './api';
import { placeOrderWithRequote, priceDigits, requoteQuestion } from './orders';
import { setState } from './store';

const instrument = (symbol: string, digits?: number): Instrument => ({ symbol, name: symbol, digits });

describe('priceDigits', () => {
  beforeEach(() => {
    setState({
      instruments: {
        EURUSD: instrument('EURUSD', 4),
        USDJPY: instrument('USDJPY', 0),
        GBPJPY: instrument('GBPJPY'),
        BADUSD: instrument('BADUSD', 2.5),
      },
    });
  });

  it.each([
    ['EURUSD', 4, "the instrument's own digits"],
    ['USDJPY', 3, 'digits 0 fall back to the yen rule'],
    ['GBPJPY', 3, 'absent digits fall back to the yen rule'],
    ['XAGUSD', 2, 'silver without an instrument'],
    ['XAUUSD', 2, 'gold without an instrument'],
    ['GBPUSD', 5, 'everything else'],
    ['usdjpy', 3, 'a lower-case symbol finds no instrument and falls back by name'],
    ['BADUSD', 5, 'digits that are not a whole number are not trusted'],
  ])('%s has %i (%s)', (symbol, digits) => {
    expect(priceDigits(symbol)).toBe(digits);
  });

  it.each([
    ['absent', undefined],
    ['0', 0],
  ])('EURUSD with instrument digits %s has 5', (_case, digits) => {
    setState({ instruments: { EURUSD: instrument('EURUSD', digits) } });
    expect(priceDigits('EURUSD')).toBe(5);
  });
});

describe('placeOrderWithRequote', () => {
  const confirm = vi.fn<(text: string) => boolean>();
  const requote = () => new ApiError('Requote', 409);
  const order = (over: Partial<OrderRequest> = {}): OrderRequest => ({
    symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 0.1, price: 9, ...over,
  });

  beforeEach(() => {
    placeOrder.mockReset();
    refreshAccount.mockClear();
    confirm.mockReset();
    vi.stubGlobal('confirm', confirm);
    setState({
      instruments: { EURUSD: instrument('EURUSD', 5) },
      ticks: { EURUSD: { symbol: 'EURUSD', bid: 1.085, ask: 1.08512, timestamp: 1 } },
    });
  });
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ['BUY', 1.08512],
    ['SELL', 1.085],
  ] as const)('a market %s carries the current quote as its price', async (side, price) => {
    placeOrder.mockResolvedValue({ id: 'x' });
    await expect(placeOrderWithRequote(order({ side }))).resolves.toEqual({ id: 'x' });
    expect(placeOrder).toHaveBeenCalledWith({ ...order({ side }), price });
  });

  it('sends price 0 without a quote for the symbol', async () => {
    placeOrder.mockResolvedValue(null);
    await placeOrderWithRequote(order({ symbol: 'NOQUOTE' }));
    expect(placeOrder.mock.calls[0][0].price).toBe(0);
  });

  it('sends a pending order unchanged and lets its 409 through without a question', async () => {
    placeOrder.mockRejectedValue(requote());
    await expect(placeOrderWithRequote(order({ type: 'LIMIT', price: 1.07 }))).rejects.toMatchObject({ status: 409 });
    expect(placeOrder).toHaveBeenCalledWith(order({ type: 'LIMIT', price: 1.07 }));
    expect(confirm).not.toHaveBeenCalled();
  });

  it('asks on a requote and, on consent, sends once more at the price shown', async () => {
    placeOrder.mockImplementationOnce(async () => {
      // the market moved while the first request was under way
      setState({ ticks: { EURUSD: { symbol: 'EURUSD', bid: 1.0852, ask: 1.08532, timestamp: 2 } } });
      throw requote();
    });
    placeOrder.mockResolvedValueOnce({ ok: true });
    confirm.mockReturnValue(true);
    await expect(placeOrderWithRequote(order())).resolves.toEqual({ ok: true });
    expect(confirm).toHaveBeenCalledWith(
      'Requote\n\nThe price for EURUSD moved to 1.08532.\nBuy 0.10 lots at the new price?',
    );
    expect(placeOrder.mock.calls.map((call) => call[0].price)).toEqual([1.08512, 1.08532]);
  });

  it('fails with the second reply when the retry is requoted too', async () => {
    placeOrder.mockRejectedValueOnce(requote()).mockRejectedValueOnce(new ApiError('Price moved again', 409));
    confirm.mockReturnValue(true);
    await expect(placeOrderWithRequote(order())).rejects.toThrow('Price moved again');
    expect(placeOrder).toHaveBeenCalledTimes(2);
    expect(confirm).toHaveBeenCalledTimes(1);
  });

  it('sends nothing more when the requote is declined', async () => {
    placeOrder.mockRejectedValueOnce(requote());
    confirm.mockReturnValue(false);
    await expect(placeOrderWithRequote(order({ side: 'SELL' }))).rejects.toThrow('Order cancelled (requote declined)');
    expect(placeOrder).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a server refusal', new ApiError('Not enough money', 400)],
    ['no connection', new ApiError('No connection to the trading server.')],
    ['a plain error', new Error('boom')],
  ])('passes %s on unchanged, without a question', async (_case, error) => {
    placeOrder.mockRejectedValueOnce(error);
    await expect(placeOrderWithRequote(order())).rejects.toBe(error);
    expect(confirm).not.toHaveBeenCalled();
  });
});

describe('orders whose outcome is unknown', () => {
  const order = (type: OrderRequest['type']): OrderRequest => ({ symbol: 'EURUSD', side: 'BUY', type, lots: 0.1, price: 1.07 });
  beforeEach(() => {
    placeOrder.mockReset();
    refreshAccount.mockClear();
    setState({ ticks: { EURUSD: { symbol: 'EURUSD', bid: 1.085, ask: 1.08512, timestamp: 1 } } });
  });

  it.each([
    ['no reply came (time-out, connection lost)', new ApiError('No connection to the trading server.'), true],
    ['a success reply without an order id', new ApiError('Unexpected response from server (200).', 200), true],
    ['a refusal of the server', new ApiError('Not enough money', 400), false],
    ['a reply that is no JSON', new ApiError('Unexpected response from server (502).', 502), false],
  ])('when %s, fails with its text and fetches the account and positions at once: %s', async (_case, error, fetched) => {
    for (const type of ['MARKET', 'LIMIT'] as const) {
      refreshAccount.mockClear();
      placeOrder.mockRejectedValueOnce(error);
      await expect(placeOrderWithRequote(order(type))).rejects.toBe(error);
      expect(refreshAccount).toHaveBeenCalledTimes(fetched ? 1 : 0);
    }
  });

  it('resolves with the reply that names the order, without an extra fetch', async () => {
    placeOrder.mockResolvedValueOnce({ order_id: 'o-1' });
    await expect(placeOrderWithRequote(order('MARKET'))).resolves.toEqual({ order_id: 'o-1' });
    expect(refreshAccount).not.toHaveBeenCalled();
  });
});

describe('requoteQuestion', () => {
  it('writes the price with the symbol digits and the volume with two decimals', () => {
    setState({ instruments: {} });
    const sell: OrderRequest = { symbol: 'USDJPY', side: 'SELL', type: 'MARKET', lots: 0.1, price: 0 };
    expect(requoteQuestion(sell, 151.2)).toBe('Requote\n\nThe price for USDJPY moved to 151.200.\nSell 0.10 lots at the new price?');
  });

  it.each([
    [1.005, 2, '1.00'],
    [2.675, 2, '2.67'],
    [1.000005, 5, '1.00001'],
  ])('rounds %d half away from zero on its exact value to %i decimals', (price, digits, text) => {
    setState({ instruments: { XAUUSD: instrument('XAUUSD', digits) } });
    const buy: OrderRequest = { symbol: 'XAUUSD', side: 'BUY', type: 'MARKET', lots: 1, price: 0 };
    expect(requoteQuestion(buy, price)).toContain(`moved to ${text}.`);
  });
});
