import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { answerHeldRequests, baseUrl, launchBrowser, openTerminal, settleFrames, sim, submitLogin, withServerClockHeld } from './harness';
import { recordTraffic, traffic } from './pageTraffic';
import { authCode, TOTP_SECRET } from './fixtures/authCode';
import { startFixtureServer } from './fixtures/devServer';

const dialog = (page: Page) => page.locator('form.dialog.login');
const loginField = (page: Page) => page.locator('input[name=login]');
const passwordField = (page: Page) => page.locator('input[name=password]');
const codeField = (page: Page) => page.locator('input[name=code]');
const connect = (page: Page) => page.locator('button.btn-primary');
const errorLine = (page: Page) => page.locator('form.dialog.login .error');

/** The start screen has given way: the store holds a session. */
async function loggedIn(page: Page) {
  await page.locator('.login-bg').waitFor({ state: 'detached' });
  const stored = await page.evaluate(() => sessionStorage.getItem('qv_session'));
  return JSON.parse(stored ?? 'null') as { accountNo: string; readOnly: boolean; demo: boolean; name: string };
}

/** Counts the login requests the page sends. */
function countLogins(page: Page): () => number {
  let count = 0;
  page.on('request', (r) => {
    if (r.url().endsWith('/api/v1/auth/login')) count += 1;
  });
  return () => count;
}

describe('page and login dialog', () => {
  let browser: Browser;
  let context: BrowserContext;
  let page: Page;

  beforeAll(async () => {
    await sim('reset');
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
  });
  beforeEach(async () => {
    await context?.close();
    ({ context, page } = await openTerminal(browser));
  });

  it('starts on the login screen with the test server names and focus in the login field', async () => {
    await expect(page.title()).resolves.toBe('Quorvex');
    await dialog(page).waitFor();
    expect(await dialog(page).locator('option').allTextContents()).toEqual(['Quorvex-Test (Live)', 'Quorvex-Test (Demo)']);
    expect(await dialog(page).locator('select').inputValue()).toBe('live');
    expect(await page.evaluate(() => (document.activeElement as HTMLInputElement | null)?.name)).toBe('login');
    expect(await dialog(page).locator('input[type=checkbox]').isChecked()).toBe(true);
    // The start screen has no close cross and ignores presses on its backdrop.
    expect(await dialog(page).locator('.x').count()).toBe(0);
    await page.mouse.click(10, 10);
    await expect(dialog(page).isVisible()).resolves.toBe(true);
    expect(await page.locator('#root').count()).toBe(1);
  });

  it('shows its texts exactly, and "Connecting…" while the server is asked', async () => {
    await dialog(page).waitFor();
    expect(await dialog(page).locator('.dialog-title').textContent()).toBe('QQuorvex');
    expect(await dialog(page).locator('.dialog-title .logo').getAttribute('aria-hidden')).toBe('true');
    const grid = await dialog(page).locator('.form > *').evaluateAll((cells) =>
      cells.map((cell) => `${cell.tagName.toLowerCase()}:${cell.textContent ?? ''}`),
    );
    expect(grid).toEqual([
      'label:Server',
      'select:Quorvex-Test (Live)Quorvex-Test (Demo)',
      'label:Login',
      'input:',
      'label:Password',
      'input:',
      'span:',
      'label: Save password',
    ]);
    expect(await loginField(page).getAttribute('placeholder')).toBe('trading account number');
    expect(await loginField(page).getAttribute('inputmode')).toBe('numeric');
    expect(await dialog(page).locator('.foot').first().textContent()).toBe(
      'Use the master password to trade, or the read-only (investor) password to only view the account. ' +
        'Forgot it? Reset it in the client area.',
    );

    // The server holds the login until its clock moves on: the dialog stays busy while the button is read.
    await withServerClockHeld(async () => {
      await sim('fail', { path: '/api/v1/auth/login', status: 0, delay_ms: 1500 });
      await submitLogin(page, '10001', 'demo-pass', { server: 'demo' });
      await expect.poll(() => connect(page).textContent()).toBe('Connecting…');
      await expect(connect(page).isDisabled()).resolves.toBe(true);
      await answerHeldRequests(1500);
      await loggedIn(page);
    });
  });

  it('logs in to the demo account on the demo server', async () => {
    await submitLogin(page, '10001', 'demo-pass', { server: 'demo' });
    const session = await loggedIn(page);
    expect(session).toMatchObject({ accountNo: '10001', readOnly: false, demo: true, name: 'Dana Demo' });
    expect(await page.evaluate(() => localStorage.getItem('qv_server'))).toBe('demo');
  });

  it('logs in with the investor password as a read-only session', async () => {
    await submitLogin(page, '20001', 'live-view', { server: 'live' });
    expect(await loggedIn(page)).toMatchObject({ accountNo: '20001', readOnly: true, demo: false });
  });

  it('shows the server text for a wrong password and keeps the typed number and server', async () => {
    await submitLogin(page, '10001', 'wrong-pass', { server: 'demo' });
    await expect(errorLine(page).textContent()).resolves.toBe('Invalid credentials');
    expect(await connect(page).textContent()).toBe('Connect');
    const stored = await page.evaluate(() => [localStorage.getItem('qv_last_login'), localStorage.getItem('qv_server')]);
    expect(stored).toEqual(['10001', 'demo']);
    expect(await page.evaluate(() => sessionStorage.getItem('qv_session'))).toBeNull();
  });

  it.each([
    ['demo', 'live', '10001', 'demo-pass', 'This is a demo account — choose server Quorvex-Demo.'],
    ['live', 'demo', '20001', 'live-pass', 'This is a live account — choose server Quorvex-Live.'],
  ] as const)('refuses a %s account on the %s server, naming the right one', async (_mode, server, login, pw, text) => {
    await submitLogin(page, login, pw, { server });
    await expect(errorLine(page).textContent()).resolves.toBe(text);
    expect(await page.evaluate(() => sessionStorage.getItem('qv_token'))).toBeNull();
    expect(await page.evaluate(() => localStorage.getItem('qv_accounts') ?? '[]')).toBe('[]');
  });

  it('asks for the authenticator code and logs in with a real one', async () => {
    await submitLogin(page, '20002', 'totp-pass', { server: 'live' });
    await codeField(page).waitFor();
    expect(await codeField(page).getAttribute('placeholder')).toBe('code from your authenticator app');
    expect(await passwordField(page).getAttribute('readonly')).not.toBeNull();
    expect(await page.evaluate(() => (document.activeElement as HTMLInputElement | null)?.name)).toBe('code');
    await expect(connect(page).isDisabled()).resolves.toBe(true);

    // Letters vanish as they are typed and a seventh digit is dropped.
    await codeField(page).pressSequentially('1a2b3');
    expect(await codeField(page).inputValue()).toBe('123');
    await expect(connect(page).isDisabled()).resolves.toBe(true);
    await codeField(page).pressSequentially('4567');
    expect(await codeField(page).inputValue()).toBe('123456');

    // A wrong code keeps the code step.
    const wrong = authCode(TOTP_SECRET, Date.now() + 10 * 60_000);
    await codeField(page).fill(wrong);
    await connect(page).click();
    await errorLine(page).waitFor();
    expect(await codeField(page).isVisible()).toBe(true);

    await codeField(page).fill(authCode(TOTP_SECRET));
    await connect(page).click();
    expect(await loggedIn(page)).toMatchObject({ accountNo: '20002', readOnly: false, name: 'Tara Token' });
  });

  it.each([
    ['123', 'Enter your trading account number (digits only).'],
    ['1234567890123', 'Enter your trading account number (digits only).'],
    ['1000a', 'Enter your trading account number (digits only).'],
    [
      'dana.demo@quorvex.example',
      'Use your trading account number to log in here. Email login is only for the client portal at quorvex.example.',
    ],
  ])('refuses the login %j without asking the server', async (login, text) => {
    const logins = countLogins(page);
    await loginField(page).fill(login);
    await passwordField(page).fill('demo-pass');
    await passwordField(page).press('Enter');
    await expect(errorLine(page).textContent()).resolves.toBe(text);
    expect(logins()).toBe(0);
    expect(await page.evaluate(() => localStorage.getItem('qv_last_login'))).toBeNull();
  });

  it('drops blanks typed into the login and keeps Connect off until both fields are filled', async () => {
    await loginField(page).pressSequentially(' 10 0 01 ');
    expect(await loginField(page).inputValue()).toBe('10001');
    await expect(connect(page).isDisabled()).resolves.toBe(true);
    await passwordField(page).fill('demo-pass');
    await expect(connect(page).isDisabled()).resolves.toBe(false);
    await loginField(page).fill('');
    await expect(connect(page).isDisabled()).resolves.toBe(true);
  });

  it('starts from the stored login, server and save choice, and submits with Enter', async () => {
    await page.evaluate(() => {
      localStorage.setItem('qv_last_login', '10001');
      localStorage.setItem('qv_server', 'demo');
      localStorage.setItem('qv_save_pw', '0');
    });
    await page.reload();
    expect(await loginField(page).inputValue()).toBe('10001');
    expect(await dialog(page).locator('select').inputValue()).toBe('demo');
    expect(await dialog(page).locator('input[type=checkbox]').isChecked()).toBe(false);
    await passwordField(page).fill('demo-pass');
    await passwordField(page).press('Enter');
    await loggedIn(page);
    // Without "Save password" the saved entry keeps no token.
    const saved = await page.evaluate(() => JSON.parse(localStorage.getItem('qv_accounts') ?? '[]'));
    expect(saved).toHaveLength(1);
    expect(saved[0].token).toBeUndefined();
  });

  it('ignores a stored e-mail address as the last login', async () => {
    await page.evaluate(() => localStorage.setItem('qv_last_login', 'dana.demo@quorvex.example'));
    await page.reload();
    expect(await loginField(page).inputValue()).toBe('');
  });

  it('restores the session after a reload, but not in a new browser context', async () => {
    await submitLogin(page, '10001', 'demo-pass', { server: 'demo' });
    await loggedIn(page);
    const logins = countLogins(page);
    await page.reload();
    expect(await loggedIn(page)).toMatchObject({ accountNo: '10001' });
    // Still no login screen once the restored token has been used (the account shown), and no new login was sent.
    await page.locator('.toolbox-body tr.summary', { hasText: 'Balance: 10 000.00 USD' }).waitFor();
    await settleFrames(page);
    expect(await page.locator('.login-bg').count()).toBe(0);
    expect(logins()).toBe(0);

    // A new context has nothing to restore: it asks the server nothing and stays on the login screen.
    const fresh = await openTerminal(browser, '/', { beforeLoad: recordTraffic });
    await dialog(fresh.page).waitFor();
    await settleFrames(fresh.page);
    expect((await traffic(fresh.page)).filter((e) => e.kind === 'fetch')).toEqual([]);
    expect(await dialog(fresh.page).isVisible()).toBe(true);
    await fresh.context.close();
  });

  it.each([
    ['dark', 'dark', 'rgb(27, 27, 27)'],
    ['light', 'light', 'rgb(240, 240, 240)'],
    [null, 'light', 'rgb(240, 240, 240)'],
  ])('takes the theme %j from storage', async (stored, theme, chrome) => {
    await page.evaluate((t) => {
      if (t === null) localStorage.removeItem('qv_theme');
      else localStorage.setItem('qv_theme', t);
    }, stored);
    await page.reload();
    await dialog(page).waitFor();
    expect(await page.evaluate(() => document.documentElement.getAttribute('data-theme'))).toBe(theme);
    expect(await page.locator('.login-bg').evaluate((el) => getComputedStyle(el).backgroundColor)).toBe(chrome);
  });

  it('opens the client portal in a new browser window and shows the phone box only on narrow screens', async () => {
    await context.route('https://my.quorvex.example/**', (route) => route.fulfill({ body: 'portal', contentType: 'text/plain' }));
    const popup = context.waitForEvent('page');
    await page.getByText('Reset it in the client area').click();
    const opened = await popup;
    await opened.waitForLoadState();
    expect(opened.url()).toBe('https://my.quorvex.example/accounts');
    expect(page.url()).toBe(baseUrl() + '/');

    const phoneBox = page.locator('.foot.phone-only');
    expect(await phoneBox.textContent()).toBe('On a phone? Get the Quorvex app for the full mobile experience.');
    expect(await phoneBox.isVisible()).toBe(false);
    await page.setViewportSize({ width: 600, height: 800 });
    expect(await phoneBox.isVisible()).toBe(true);
    const box = await dialog(page).boundingBox();
    expect(box?.width).toBeCloseTo(420, 0);
    await page.setViewportSize({ width: 400, height: 800 });
    expect((await dialog(page).boundingBox())?.width).toBeCloseTo(376, 0);
  });

  describe('inside the desktop host', () => {
    async function hostPage(refuse: boolean) {
      await context.close();
      context = await browser.newContext({ viewport: { width: 500, height: 800 } });
      await context.addInitScript((refused) => {
        const calls: unknown[] = [];
        // Windows the page opens are noted as it opens them (the popup event comes later, from the browser).
        const opened: unknown[] = [];
        const open = window.open.bind(window);
        window.open = (...args: Parameters<typeof window.open>) => {
          opened.push(args[0]);
          return open(...args);
        };
        Object.assign(window, {
          __opened: opened,
          __hostCalls: calls,
          __QV_HOST__: {
            invoke: (command: string, args: unknown) => {
              calls.push([command, args]);
              return refused ? Promise.reject('Not allowed to open url') : Promise.resolve(null);
            },
          },
        });
      }, refuse);
      page = await context.newPage();
      let popups = 0;
      context.on('page', () => (popups += 1));
      await page.goto(baseUrl() + '/');
      await dialog(page).waitFor();
      return () => popups;
    }

    it.each([false, true])('hands the link to the host (host refuses: %s) and never opens a window', async (refuse) => {
      const popups = await hostPage(refuse);
      expect(await page.locator('.phone-only').count()).toBe(0);
      await page.getByText('Reset it in the client area').click();
      await expect
        .poll(() => page.evaluate(() => (window as unknown as { __hostCalls: unknown[] }).__hostCalls))
        .toEqual([['plugin:opener|open_url', { url: 'https://my.quorvex.example/accounts' }]]);
      // The host's answer (a refusal included) has been handled by the time the page has drawn twice more.
      await settleFrames(page);
      expect(await page.evaluate(() => (window as unknown as { __opened: unknown[] }).__opened)).toEqual([]);
      expect(popups()).toBe(0);
      expect(page.url()).toBe(baseUrl() + '/');
    });
  });
});

describe('login dialog over the terminal', () => {
  let browser: Browser;
  let fixture: Awaited<ReturnType<typeof startFixtureServer>>;
  let context: BrowserContext;

  beforeAll(async () => {
    [browser, fixture] = await Promise.all([launchBrowser(), startFixtureServer(baseUrl())]);
  });
  afterAll(async () => {
    await context?.close();
    await browser?.close();
    await fixture?.close();
  });

  async function openModal(query: string) {
    await context?.close();
    context = await browser.newContext({ viewport: { width: 1000, height: 800 } });
    const page = await context.newPage();
    await page.goto(fixture.url('dialogs.html?view=login&' + query));
    await dialog(page).waitFor();
    return page;
  }
  const isOpen = (page: Page) => page.locator('#state').getAttribute('data-open');

  it('starts prefilled with the focus in the password field, and closes on the backdrop only', async () => {
    const page = await openModal('login=20001&password=live-pass&prefill=10001');
    expect(await page.locator('.modal-bg').count()).toBe(1);
    expect(await loginField(page).inputValue()).toBe('10001');
    expect(await page.evaluate(() => (document.activeElement as HTMLInputElement | null)?.name)).toBe('password');

    const box = (await dialog(page).boundingBox())!;
    await page.mouse.move(box.x + 30, box.y + 60);
    await page.mouse.down();
    await page.mouse.move(5, 5);
    await page.mouse.up();
    expect(await isOpen(page)).toBe('yes');
    await page.mouse.move(5, 5);
    await page.mouse.down();
    await page.mouse.up();
    expect(await isOpen(page)).toBe('no');
  });

  it('closes with its cross', async () => {
    const page = await openModal('login=20001&password=live-pass');
    await dialog(page).locator('.dialog-title .x').click();
    expect(await isOpen(page)).toBe('no');
  });

  it('switches the running session to another account and closes', async () => {
    const page = await openModal('login=20001&password=live-pass&prefill=10001');
    await expect.poll(() => page.locator('#state').getAttribute('data-account')).toBe('20001');
    await dialog(page).locator('select').selectOption('demo');
    await passwordField(page).fill('demo-pass');
    await connect(page).click();
    await expect.poll(() => isOpen(page)).toBe('no');
    await expect.poll(() => page.locator('#state').getAttribute('data-account')).toBe('10001');
  });
});
