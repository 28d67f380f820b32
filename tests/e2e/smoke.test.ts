import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { baseUrl, launchBrowser, openTerminal, sim } from './harness';

describe('built page against the simulated server', () => {
  let browser: Browser;
  beforeAll(async () => {
    await sim('reset');
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
  });

  it('loads the page with its title and icon', async () => {
    const { context, page } = await openTerminal(browser);
    expect(await page.title()).toBe('Quorvex');
    const icon = await page.evaluate(async () => (await fetch('/logo.svg')).headers.get('content-type'));
    expect(icon).toContain('image/svg+xml');
    await context.close();
  });

  it('reaches the trading server from the page origin and from a foreign origin (CORS)', async () => {
    const { context, page } = await openTerminal(browser);
    const sameOrigin = await page.evaluate(async () => {
      const reply = await fetch('/api/v1/market/instruments', { headers: { Accept: 'application/json' } });
      return { status: reply.status, body: await reply.json() };
    });
    expect(sameOrigin.status).toBe(200);
    expect(Array.isArray(sameOrigin.body.data)).toBe(true);
    expect(sameOrigin.body.data.length).toBeGreaterThanOrEqual(20);

    // localhost and 127.0.0.1 are different origins: the request below needs the server's CORS answer,
    // preflight included (the JSON body and the bearer header make it non-simple).
    await page.goto(baseUrl().replace('127.0.0.1', 'localhost') + '/');
    const crossOrigin = await page.evaluate(async (api) => {
      const reply = await fetch(api + '/api/v1/auth/login', {
        method: 'POST',
        headers: { Accept: 'application/json', 'Content-Type': 'application/json', Authorization: 'Bearer x' },
        body: JSON.stringify({ login: '10001', email: '10001', password: 'demo-pass', totp: '' }),
      });
      return { status: reply.status, body: await reply.json() };
    }, baseUrl());
    expect(crossOrigin.status).toBe(200);
    expect(crossOrigin.body.data.account_id).toBe('10001');
    await context.close();
  });

  it('follows the price stream from the page: pong, the quotes at once, then a pushed tick', async () => {
    const { context, page } = await openTerminal(browser);
    const streamUrl = baseUrl().replace(/^http/, 'ws') + '/ws';
    const frames = page.evaluate(
      (url) =>
        new Promise<{ type: string; symbol?: string; payload?: { bid: number } }[]>((resolve, reject) => {
          const seen: { type: string; symbol?: string; payload?: { bid: number } }[] = [];
          const ws = new WebSocket(url);
          ws.onopen = () => {
            ws.send(JSON.stringify({ type: 'subscribe_all' }));
            ws.send(JSON.stringify({ type: 'ping' }));
          };
          ws.onmessage = (event) => {
            if (typeof event.data !== 'string') return;
            const frame = JSON.parse(event.data) as { type: string; symbol?: string; payload?: { bid: number } };
            seen.push(frame);
            if (frame.type === 'tick' && frame.symbol === 'EURUSD' && frame.payload?.bid === 1.23456) {
              ws.close();
              resolve(seen);
            }
          };
          ws.onerror = () => reject(new Error('stream failed'));
          setTimeout(() => reject(new Error('no pushed tick within 10 s')), 10_000);
        }),
      streamUrl,
    );
    // The pushed price goes out once the page has subscribed: wait for the subscription in the server's log.
    const subscribed = async () =>
      (await sim<{ data: { kind: string; frame?: string }[] }>('log')).data.some((e) => e.kind === 'ws-in' && e.frame?.includes('subscribe_all'));
    await expect.poll(subscribed, { timeout: 10_000, message: 'the page subscribes' }).toBe(true);
    await sim('tick', { symbol: 'EURUSD', bid: 1.23456, ask: 1.23466 });
    const seen = await frames;
    expect(seen.some((f) => f.type === 'pong')).toBe(true);
    expect(new Set(seen.filter((f) => f.type === 'tick').map((f) => f.symbol)).size).toBeGreaterThanOrEqual(20);
    await context.close();
  });
});
