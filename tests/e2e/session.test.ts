import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { baseUrl, launchBrowser, openTerminal, settleFrames, sim, submitLogin } from './harness';
import { fetchesOf, recordTraffic } from './pageTraffic';
import { authCode, TOTP_SECRET } from './fixtures/authCode';
import { startFixtureServer } from './fixtures/devServer';
import type { SavedAccount, StoreState } from '../../ui/session/types';

// Login, restore and saved accounts as a user meets them, against the simulated server.

/** The page has rendered and shows no login dialog: the session is running. */
async function waitForTerminal(page: Page) {
  await page.waitForFunction(
    () => (document.getElementById('root')?.childElementCount ?? 0) > 0 && !document.querySelector('form.login'),
  );
}

/** The sealing key as IndexedDB holds it: present, and not readable by the page. */
function sealingKey(page: Page) {
  return page.evaluate(
    () =>
      new Promise<{ found: boolean; extractable?: boolean }>((resolve, reject) => {
        const open = indexedDB.open('qv_secure');
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const get = open.result.transaction('keys', 'readonly').objectStore('keys').get('saved-tokens');
          get.onerror = () => reject(get.error);
          get.onsuccess = () => {
            const key = get.result as CryptoKey | undefined;
            resolve({ found: key instanceof CryptoKey, extractable: key?.extractable });
          };
        };
      }),
  );
}

interface StoredEntry {
  accountNo: string;
  readOnly: boolean;
  token?: string;
}

function storage(page: Page) {
  return page.evaluate(() => ({
    token: sessionStorage.getItem('qv_token'),
    session: sessionStorage.getItem('qv_session'),
    accounts: JSON.parse(localStorage.getItem('qv_accounts') ?? '[]') as StoredEntry[],
    accountsText: localStorage.getItem('qv_accounts') ?? '',
  }));
}

describe('session', () => {
  let browser: Browser;
  beforeAll(async () => {
    await sim('reset');
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
  });

  it('logs in to the demo account, keeps the saved token sealed, and restores the session on reload only', async () => {
    const { context, page } = await openTerminal(browser);
    await submitLogin(page, '10001', 'demo-pass', { server: 'demo', savePassword: true });
    await waitForTerminal(page);

    const stored = await storage(page);
    expect(stored.token).toBeTruthy();
    expect(JSON.parse(stored.session ?? 'null')).toEqual({ accountNo: '10001', name: 'Dana Demo', readOnly: false, demo: true });
    expect(stored.accounts).toHaveLength(1);
    expect(stored.accounts[0]).toMatchObject({ accountNo: '10001', readOnly: false });
    // At rest the saved token is sealed: the session's token never appears in local storage.
    expect(stored.accounts[0].token).toMatch(/^qv1\./);
    expect(stored.accountsText).not.toContain(stored.token as string);
    await expect(sealingKey(page)).resolves.toEqual({ found: true, extractable: false });

    const logins: string[] = [];
    page.on('request', (request) => {
      if (request.url().includes('/api/v1/auth/login')) logins.push(request.url());
    });
    await page.reload();
    await waitForTerminal(page);
    expect(logins).toEqual([]);
    expect((await storage(page)).token).toBe(stored.token);

    // A new run of the program (a new browser context) starts at the login.
    const fresh = await openTerminal(browser);
    await fresh.page.getByRole('button', { name: 'Connect' }).waitFor({ state: 'visible' });
    expect(await storage(fresh.page)).toMatchObject({ token: null, session: null });
    await fresh.context.close();
    await context.close();
  });

  it('refuses a demo account on the live server and stores no session', async () => {
    const { context, page } = await openTerminal(browser);
    await submitLogin(page, '10001', 'demo-pass', { server: 'live', savePassword: true });
    await expect(page.locator('form.login .error').textContent()).resolves.toBe(
      'This is a demo account — choose server Quorvex-Demo.',
    );
    const stored = await storage(page);
    expect(stored.token).toBeNull();
    expect(stored.accounts).toEqual([]);
    await context.close();
  });

  it('asks for the authenticator code and logs in with it', async () => {
    const { context, page } = await openTerminal(browser);
    await submitLogin(page, '20002', 'totp-pass', { server: 'live', savePassword: true });
    const code = page.getByLabel('2FA code', { exact: true });
    await code.waitFor();
    await code.fill(authCode(TOTP_SECRET));
    await page.getByRole('button', { name: 'Connect' }).click();
    await waitForTerminal(page);
    expect(JSON.parse((await storage(page)).session ?? 'null')).toMatchObject({ accountNo: '20002', demo: false });
    await context.close();
  });

  it('keeps master and investor logins as two saved entries', async () => {
    const { context, page } = await openTerminal(browser);
    await submitLogin(page, '20001', 'live-view', { server: 'live', savePassword: true });
    await waitForTerminal(page);
    // A second run of the page in the same context shares local storage but not session storage.
    const second = await context.newPage();
    await second.goto(page.url());
    await submitLogin(second, '20001', 'live-pass', { server: 'live', savePassword: true });
    await waitForTerminal(second);
    const { accounts } = await storage(second);
    expect(accounts.map((e) => [e.accountNo, e.readOnly])).toEqual([
      ['20001', true],
      ['20001', false],
    ]);
    await context.close();
  });

  it('does not write the token into the saved accounts on reload when the password was not to be saved', async () => {
    const { context, page } = await openTerminal(browser);
    await submitLogin(page, '10001', 'demo-pass', { server: 'demo', savePassword: false });
    await waitForTerminal(page);
    expect((await storage(page)).accounts[0].token).toBeUndefined();
    // Even with the entry gone, a reload lists the session again without its token.
    await page.evaluate(() => localStorage.removeItem('qv_accounts'));
    await page.reload();
    await waitForTerminal(page);
    await expect.poll(async () => (await storage(page)).accounts.length).toBe(1);
    const stored = await storage(page);
    expect(stored.accounts[0]).toMatchObject({ accountNo: '10001', readOnly: false });
    expect(stored.accounts[0].token).toBeUndefined();
    await context.close();
  });

  it('logs out from the File menu: back at the login, only that session\'s saved entry loses its token', async () => {
    const { context, page } = await openTerminal(browser);
    await submitLogin(page, '20001', 'live-pass', { server: 'live', savePassword: true });
    await waitForTerminal(page);
    // A second account through the File menu's login dialog, over the terminal.
    await page.locator('.menubar > div', { hasText: /^File/ }).first().click();
    await page.locator('.menubar .dropdown > div', { hasText: 'Login to Trade Account…' }).click();
    await submitLogin(page, '10001', 'demo-pass', { server: 'demo', savePassword: true });
    await page.locator('.modal-bg form.login').waitFor({ state: 'detached' });
    const posts: string[] = [];
    page.on('request', (request) => {
      if (request.method() === 'POST') posts.push(new URL(request.url()).pathname);
    });

    await page.locator('.menubar > div', { hasText: /^File/ }).first().click();
    await page.locator('.menubar .dropdown > div', { hasText: 'Log out' }).click();
    await page.locator('.login-bg form.login').waitFor();
    const stored = await storage(page);
    expect(stored).toMatchObject({ token: null, session: null });
    expect(stored.accounts.map((e) => [e.accountNo, e.token === undefined])).toEqual([
      ['20001', false],
      ['10001', true],
    ]);
    // The server is not told.
    expect(posts).toEqual([]);
    await context.close();
  });
});

/** The session functions and the store of the fixture page (tests/e2e/fixtures/dialogs.tsx). */
interface QvTest {
  loginAccount(login: string, password: string, code?: string, save?: boolean, server?: 'live' | 'demo'): Promise<string>;
  loginWithSavedToken(entry: SavedAccount): Promise<boolean>;
  getState(): StoreState;
  setState(partial: Partial<StoreState>): void;
}
declare global {
  interface Window {
    qvTest: QvTest;
  }
}

// A development build of the fixture page (tests/e2e/fixtures/dialogs.tsx): strict mode runs effects twice there,
// and the page drives session functions whose controls live elsewhere (the Navigator).
describe('session functions in a development build', () => {
  let browser: Browser;
  let fixture: Awaited<ReturnType<typeof startFixtureServer>>;
  beforeAll(async () => {
    await sim('reset');
    [browser, fixture] = await Promise.all([launchBrowser(), startFixtureServer(baseUrl())]);
  });
  afterAll(async () => {
    await browser?.close();
    await fixture?.close();
  });

  /** The fixture page with 20001 then 10001 logged in, both with their tokens saved; records the bearer tokens sent. */
  async function twoSavedLogins() {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(fixture.url('dialogs.html?view=none'));
    await page.waitForFunction(() => 'qvTest' in window);
    await page.evaluate(async () => {
      await window.qvTest.loginAccount('20001', 'live-pass', '', true, 'live');
      await window.qvTest.loginAccount('10001', 'demo-pass', '', true, 'demo');
    });
    const bearers: { path: string; token: string }[] = [];
    page.on('request', (request) => {
      const authorization = request.headers()['authorization'];
      if (authorization) bearers.push({ path: new URL(request.url()).pathname, token: authorization.replace(/^Bearer /, '') });
    });
    const running = (await storage(page)).token as string;
    return { context, page, bearers, running };
  }

  const switchTo = (page: Page, accountNo: string) =>
    page.evaluate(async (no) => {
      const entry = window.qvTest.getState().saved.find((e) => e.accountNo === no);
      return entry ? window.qvTest.loginWithSavedToken(entry) : null;
    }, accountNo);

  it('switches to the saved account with its own token and journals it', async () => {
    const { context, page, bearers, running } = await twoSavedLogins();
    await expect(switchTo(page, '20001')).resolves.toBe(true);
    const stored = await storage(page);
    expect(JSON.parse(stored.session ?? 'null')).toMatchObject({ accountNo: '20001', readOnly: false, demo: false });
    expect(stored.token).not.toBe(running);
    // The probe already carried the saved account's token, which the new session then uses.
    expect(bearers[0]).toEqual({ path: '/api/v1/account', token: stored.token });
    await expect.poll(() => page.locator('#journal').textContent()).toMatch(/^\S.* {2}'20001': authorized$/m);
    // Both entries keep their tokens and their places.
    expect(stored.accounts.map((e) => [e.accountNo, typeof e.token])).toEqual([
      ['20001', 'string'],
      ['10001', 'string'],
    ]);
    await context.close();
  });

  it('forgets a token the server refuses and keeps the running session on its own token', async () => {
    const { context, page, bearers } = await twoSavedLogins();
    // Every token so far expires; the running session logs in again and gets a fresh one.
    await sim('expire-tokens');
    await page.evaluate(() => window.qvTest.loginAccount('10001', 'demo-pass', '', true, 'demo'));
    const running = (await storage(page)).token as string;
    bearers.length = 0;
    await expect(switchTo(page, '20001')).resolves.toBe(false);
    const stored = await storage(page);
    expect(stored.token).toBe(running);
    expect(JSON.parse(stored.session ?? 'null')).toMatchObject({ accountNo: '10001' });
    expect(stored.accounts.map((e) => [e.accountNo, typeof e.token])).toEqual([
      ['20001', 'undefined'],
      ['10001', 'string'],
    ]);
    // Only the probe carried the refused token; the next account poll carries the running session's again.
    expect(bearers.filter((b) => b.token !== running).map((b) => b.path)).toEqual(['/api/v1/account']);
    await expect.poll(() => bearers.filter((b) => b.path === '/api/v1/positions').length, { timeout: 5000 }).toBeGreaterThan(0);
    expect(bearers.filter((b) => b.token !== running)).toHaveLength(1);
    await context.close();
  });

  it('restores the session exactly once per page load under strict mode', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(fixture.url('dialogs.html?view=app'));
    await submitLogin(page, '10001', 'demo-pass', { server: 'demo', savePassword: true });
    await waitForTerminal(page);
    await recordTraffic(context);
    await page.reload();
    await waitForTerminal(page);
    // Market data starts once: a second restore would load the instrument list twice, both in the first render.
    await settleFrames(page);
    expect(await fetchesOf(page, '/api/v1/market/instruments')).toHaveLength(1);
    await expect(page.evaluate(() => window.qvTest.getState().journal)).resolves.toEqual([]);
    await context.close();
  });

  it('re-renders a ticks-map reader on every tick, a one-symbol reader only on its symbol, once per frame', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(fixture.url('dialogs.html?view=store'));
    await page.locator('#eurusd-tick[data-commits]').waitFor({ state: 'attached' });
    const commits = () =>
      page.evaluate(() => ({
        all: Number(document.getElementById('all-ticks')?.dataset.commits),
        eurusd: Number(document.getElementById('eurusd-tick')?.dataset.commits),
      }));
    /** Applies the writes within one task, then waits two animation frames for the notification. */
    const tickAndWait = (symbols: string[]) =>
      page.evaluate(async (list) => {
        for (const symbol of list) {
          const ticks = window.qvTest.getState().ticks;
          const bid = (ticks[symbol]?.bid ?? 1) + 0.0001;
          window.qvTest.setState({ ticks: { ...ticks, [symbol]: { symbol, bid, ask: bid + 0.0002, timestamp: Date.now() } } });
        }
        await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      }, symbols);

    const start = await commits();
    await tickAndWait(['GBPUSD']);
    expect(await commits()).toEqual({ all: start.all + 1, eurusd: start.eurusd });
    await tickAndWait(['EURUSD']);
    expect(await commits()).toEqual({ all: start.all + 2, eurusd: start.eurusd + 1 });
    // Three ticks within one frame: one notification, one re-render each.
    await tickAndWait(['EURUSD', 'USDJPY', 'EURUSD']);
    expect(await commits()).toEqual({ all: start.all + 3, eurusd: start.eurusd + 2 });
    await context.close();
  });
});
