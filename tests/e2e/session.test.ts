import { createHmac } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser, openTerminal, sim } from './harness';

// Login, restore and saved accounts as a user meets them, against the simulated server.

/** The six-digit code an authenticator app shows now for a base-32 secret. */
function totpCode(secret: string, now = Date.now()): string {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
  let bits = '';
  for (const char of secret.replace(/=+$/, '').toUpperCase()) {
    bits += alphabet.indexOf(char).toString(2).padStart(5, '0');
  }
  const key = Buffer.from((bits.match(/.{8}/g) ?? []).map((byte) => parseInt(byte, 2)));
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(Math.floor(now / 30_000)));
  const hmac = createHmac('sha1', key).update(counter).digest();
  const offset = hmac[hmac.length - 1] & 0xf;
  return String((hmac.readUInt32BE(offset) & 0x7fffffff) % 1_000_000).padStart(6, '0');
}

async function logIn(page: Page, login: string, password: string, server: 'live' | 'demo', savePassword = true) {
  await page.getByLabel('Server', { exact: true }).selectOption(server);
  await page.getByLabel('Login', { exact: true }).fill(login);
  await page.getByLabel('Password', { exact: true }).fill(password);
  const save = page.getByLabel('Save password');
  if ((await save.isChecked()) !== savePassword) await save.click();
  await page.getByRole('button', { name: 'Connect' }).click();
}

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
    await logIn(page, '10001', 'demo-pass', 'demo');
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
    await logIn(page, '10001', 'demo-pass', 'live');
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
    await logIn(page, '20002', 'totp-pass', 'live');
    const code = page.getByLabel('2FA code', { exact: true });
    await code.waitFor();
    await code.fill(totpCode('JBSWY3DPEHPK3PXP'));
    await page.getByRole('button', { name: 'Connect' }).click();
    await waitForTerminal(page);
    expect(JSON.parse((await storage(page)).session ?? 'null')).toMatchObject({ accountNo: '20002', demo: false });
    await context.close();
  });

  it('keeps master and investor logins as two saved entries', async () => {
    const { context, page } = await openTerminal(browser);
    await logIn(page, '20001', 'live-view', 'live');
    await waitForTerminal(page);
    // A second run of the page in the same context shares local storage but not session storage.
    const second = await context.newPage();
    await second.goto(page.url());
    await logIn(second, '20001', 'live-pass', 'live');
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
    await logIn(page, '10001', 'demo-pass', 'demo', false);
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

  // Switching by a saved token and logging out need the terminal window's Navigator and File menu; the flows
  // below are written against them and run once the terminal window is on the page.
  it.todo('switches to a saved account by double-clicking it in the Navigator');
  it.todo('logs out from the File menu: back at the login, the saved entry loses its token');
});
