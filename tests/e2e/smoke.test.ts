import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { baseUrl, launchBrowser, openTerminal } from './harness';

describe('built page against the simulated server', () => {
  let browser: Browser;
  beforeAll(async () => {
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
});
