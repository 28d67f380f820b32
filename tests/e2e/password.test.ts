import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { answerHeldRequests, baseUrl, launchBrowser, logIn, openTerminal, sim, withServerClockHeld } from './harness';
import { authCode, TOTP_SECRET } from './fixtures/authCode';
import { startFixtureServer } from './fixtures/devServer';

/** A login straight at the trading server: how the next login will see the passwords. */
async function serverLogin(login: string, password: string, totp = '') {
  const reply = await fetch(baseUrl() + '/api/v1/auth/login', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
    body: JSON.stringify({ login, email: login, password, totp }),
  });
  const body = (await reply.json()) as { data?: { read_only?: boolean; requires_2fa?: boolean }; error?: string };
  return { status: reply.status, readOnly: body.data?.read_only, error: body.error };
}

/** Logs in through the page's own login dialog and waits until the terminal has replaced it. */
async function pageLogin(browser: Browser, server: 'live' | 'demo', login: string, password: string) {
  const { context, page } = await openTerminal(browser);
  await logIn(page, login, password, { server });
  const session = JSON.parse((await page.evaluate(() => sessionStorage.getItem('qv_session'))) ?? 'null');
  await context.close();
  return session as { accountNo: string; readOnly: boolean };
}

describe('Change Password dialog', () => {
  let browser: Browser;
  let fixture: Awaited<ReturnType<typeof startFixtureServer>>;
  let context: BrowserContext | undefined;

  beforeAll(async () => {
    [browser, fixture] = await Promise.all([launchBrowser(), startFixtureServer(baseUrl())]);
  });
  // Every case starts from the fixture passwords, whatever the case before it changed.
  beforeEach(async () => {
    await sim('reset');
  });
  afterEach(async () => {
    await context?.close();
    context = undefined;
  });
  afterAll(async () => {
    await browser?.close();
    await fixture?.close();
    // The passwords go back to the fixture accounts for the files that follow.
    await sim('reset');
  });

  /** The dialog over a session of the given login; records the password requests the page sends. */
  async function openDialog(query: string, width = 1000) {
    context = await browser.newContext({ viewport: { width, height: 800 } });
    const page = await context.newPage();
    const sent: string[] = [];
    page.on('request', (r) => {
      const path = new URL(r.url()).pathname;
      if (r.method() === 'POST' && path.startsWith('/api/v1/')) sent.push(path);
    });
    await page.goto(fixture.url('dialogs.html?' + query));
    await page.locator('.dialog-title', { hasText: 'Change Password' }).waitFor();
    return { page, sent };
  }

  const field = (page: Page, name: string) => page.locator(`.dialog input[name=${name}]`);
  const okButton = (page: Page) => page.locator('.nd-foot button', { hasText: /^(OK|Saving…)$/ });
  const removeButton = (page: Page) => page.locator('.nd-foot button', { hasText: 'Remove read-only password' });
  // The journal reaches the page on the next animation frame after the line is written: poll it.
  const journal = (page: Page) => page.locator('#journal').textContent();
  const shownMessage = (page: Page) => page.locator('.nd-body p.nd-ok, .nd-body p.nd-warn').last();

  async function fillPasswords(page: Page, current: string, next: string, confirm = next) {
    await field(page, 'current').fill(current);
    await field(page, 'new').fill(next);
    await field(page, 'confirm').fill(confirm);
  }

  it('shows its texts exactly in both kinds, and "Saving…" while the server is asked', async () => {
    const { page } = await openDialog('login=20001&password=live-pass');
    const texts = (selector: string) => page.locator(selector).allTextContents();
    await page.locator('.dialog select option').first().waitFor({ state: 'attached' });
    expect(await texts('.dialog .form > label')).toEqual([
      'Account',
      'Change',
      'Current master password',
      'New read-only password',
      'Confirm',
    ]);
    expect(await texts('.pw-kind label')).toEqual([' Read-only (investor) password', ' Master password']);
    expect(await page.evaluate(() => (document.activeElement as HTMLInputElement | null)?.name)).toBe('current');
    await expect.poll(() => texts('.nd-body p')).toEqual([
      'Anyone who logs in with the account number and the read-only password can see the account, positions and ' +
        'history, but cannot trade, withdraw or change settings. Share it with investors or a monitoring service.',
      'This account has a read-only password.',
    ]);
    expect(await texts('.nd-foot button')).toEqual(['Remove read-only password', 'OK', 'Close']);

    await field(page, 'new').fill('abcdef');
    await field(page, 'confirm').fill('abcdeg');
    expect(await texts('.nd-body p.nd-warn')).toEqual(["The passwords don't match."]);

    await page.getByLabel('Master password').check();
    expect(await texts('.dialog .form > label')).toContain('New master password');
    expect(await texts('.nd-body p')).toEqual([
      'The master password gives full access, including trading.',
      "The passwords don't match.",
    ]);
    expect(await texts('.nd-foot button')).toEqual(['OK', 'Close']);

    await withServerClockHeld(async () => {
      // The change stays in flight until the server's clock has moved on by its delay.
      await sim('fail', { path: '/api/v1/accounts/readonly-password', status: 0, delay_ms: 1500 });
      await page.getByLabel('Read-only (investor) password').check();
      await fillPasswords(page, 'live-pass', 'viewer-1');
      await okButton(page).click();
      await expect.poll(() => okButton(page).textContent()).toBe('Saving…');
      await expect(okButton(page).isDisabled()).resolves.toBe(true);
      await answerHeldRequests(1500);
    });
    await expect.poll(() => okButton(page).textContent()).toBe('OK');
  });

  it('changes the read-only password, which then logs in read-only, and removes it again', async () => {
    const { page } = await openDialog('login=20001&password=live-pass');
    const select = page.locator('.dialog select[name=account]');
    await expect.poll(() => select.locator('option').count()).toBeGreaterThan(1);
    expect(await select.inputValue()).toBe('20001');
    expect(await select.locator('option').evaluateAll((os) => os.map((o) => (o as HTMLOptionElement).value))).toEqual(
      expect.arrayContaining(['10001', '20001']),
    );
    expect(await select.locator('option[value="20001"]').textContent()).toMatch(/^20001 .*— read-only password set$/);
    await page.getByText('This account has a read-only password.').waitFor();
    expect(await page.evaluate(() => (document.activeElement as HTMLInputElement | null)?.name)).toBe('current');
    expect(await okButton(page).isDisabled()).toBe(true);

    await fillPasswords(page, 'live-pass', 'abcde');
    await page.locator('.nd-warn', { hasText: 'Use at least 6 characters.' }).waitFor();
    expect(await okButton(page).isDisabled()).toBe(true);
    await fillPasswords(page, 'live-pass', 'view-2026', 'view-2025');
    await page.locator('.nd-warn', { hasText: "The passwords don't match." }).waitFor();
    expect(await okButton(page).isDisabled()).toBe(true);
    await field(page, 'confirm').fill('view-2026');
    expect(await page.locator('.nd-body .nd-warn').count()).toBe(0);
    await okButton(page).click();

    await page.locator('.nd-body .nd-ok').waitFor();
    await expect.poll(() => journal(page)).toContain("'20001': read-only password changed");
    expect(await field(page, 'current').inputValue()).toBe('');
    expect(await field(page, 'new').inputValue()).toBe('');
    expect(await serverLogin('20001', 'live-view')).toMatchObject({ status: 401 });
    expect(await pageLogin(browser, 'live', '20001', 'view-2026')).toMatchObject({ accountNo: '20001', readOnly: true });

    // Removing sends an empty new password; afterwards the account has none and no Remove is offered.
    await field(page, 'current').fill('live-pass');
    await removeButton(page).click();
    await page.getByText('This account has no read-only password yet.').waitFor();
    expect(await removeButton(page).count()).toBe(0);
    await expect.poll(() => journal(page)).toContain("'20001': read-only password removed");
    expect(await serverLogin('20001', 'view-2026')).toMatchObject({ status: 401 });
  });

  it('changes the master password, which the login dialog then takes', async () => {
    const { page } = await openDialog('login=10001&password=demo-pass');
    await page.getByLabel(/Master password/).check();
    expect(await page.locator('.nd-foot button').allTextContents()).toEqual(['OK', 'Close']);
    await page.getByText('The master password gives full access, including trading.').waitFor();
    await fillPasswords(page, 'demo-pass', 'demo-pass-2');
    await okButton(page).click();
    await expect.poll(() => shownMessage(page).textContent()).toBe('Master password changed.');
    expect(await shownMessage(page).getAttribute('class')).toBe('nd-ok');
    await expect.poll(() => journal(page)).toContain("'10001': master password changed");
    expect(await serverLogin('10001', 'demo-pass')).toMatchObject({ status: 401 });
    expect(await pageLogin(browser, 'demo', '10001', 'demo-pass-2')).toMatchObject({ accountNo: '10001', readOnly: false });
    // The running session was not touched by the check login.
    expect(await page.locator('#state').getAttribute('data-account')).toBe('10001');
  });

  it('refuses the investor password as the current master password without changing anything', async () => {
    const { page, sent } = await openDialog('login=20001&password=live-pass');
    await page.getByLabel(/Master password/).check();
    await fillPasswords(page, 'live-view', 'never-set-1');
    await okButton(page).click();
    await expect
      .poll(() => shownMessage(page).textContent())
      .toBe('That is the read-only password — enter the master password.');
    expect(sent).not.toContain('/api/v1/account/password');
    expect(await field(page, 'new').inputValue()).toBe('never-set-1');
  });

  it.each(['investor', 'master'])('shows a wrong current password plainly (%s kind)', async (kind) => {
    const { page, sent } = await openDialog('login=20001&password=live-pass');
    if (kind === 'master') await page.getByLabel(/Master password/).check();
    await fillPasswords(page, 'not-my-password', 'whatever-1');
    await okButton(page).click();
    await expect.poll(() => shownMessage(page).textContent()).toBe('Current (master) password is wrong.');
    expect(await shownMessage(page).getAttribute('class')).toBe('nd-warn');
    expect(sent).not.toContain('/api/v1/account/password');
  });

  it('asks for the authenticator code before changing the master password of a protected account', async () => {
    const { page, sent } = await openDialog(`login=20002&password=totp-pass&code=${authCode(TOTP_SECRET)}`);
    await page.getByLabel(/Master password/).check();
    await fillPasswords(page, 'totp-pass', 'totp-pass-2');
    await okButton(page).click();
    await field(page, 'code').waitFor();
    expect(sent).not.toContain('/api/v1/account/password');
    expect(await okButton(page).isDisabled()).toBe(true);
    await field(page, 'code').fill(authCode(TOTP_SECRET));
    await okButton(page).click();
    await expect.poll(() => shownMessage(page).textContent()).toBe('Master password changed.');
    expect(sent).toContain('/api/v1/account/password');
    const next = await serverLogin('20002', 'totp-pass-2', authCode(TOTP_SECRET));
    expect(next).toMatchObject({ status: 200, readOnly: false });
  });

  it('only warns a read-only session', async () => {
    const { page, sent } = await openDialog('login=20001&password=live-view');
    await page
      .getByText(
        'You are logged in with a read-only (investor) password. Log in with the master password to change passwords.',
      )
      .waitFor();
    expect(await page.locator('.dialog input, .dialog select').count()).toBe(0);
    expect(sent).toEqual(['/api/v1/auth/login']);
    await page.locator('.dialog-title .x').click();
    expect(await page.locator('#state').getAttribute('data-open')).toBe('no');
  });

  it('keeps the session account as the only choice when the status list fails', async () => {
    context = await browser.newContext({ viewport: { width: 1000, height: 800 } });
    await context.route('**/api/v1/accounts/readonly-password', (route) =>
      route.request().method() === 'GET'
        ? route.fulfill({ status: 503, contentType: 'application/json', body: '{"error":"Accounts are being updated"}' })
        : route.continue(),
    );
    const page = await context.newPage();
    await page.goto(fixture.url('dialogs.html?login=20001&password=live-pass'));
    await expect.poll(() => shownMessage(page).textContent()).toBe('Accounts are being updated');
    expect(await page.locator('.dialog select[name=account] option').allTextContents()).toEqual(['20001']);
    await page.getByText('This account has no read-only password yet.').waitFor();
  });
});

describe('dialog frame', () => {
  let browser: Browser;
  let fixture: Awaited<ReturnType<typeof startFixtureServer>>;

  beforeAll(async () => {
    [browser, fixture] = await Promise.all([launchBrowser(), startFixtureServer(baseUrl())]);
  });
  afterAll(async () => {
    await browser?.close();
    await fixture?.close();
  });

  it('caps the width at 96 % of a narrow window and closes only on a press that starts on the backdrop', async () => {
    const context = await browser.newContext({ viewport: { width: 400, height: 700 } });
    const page = await context.newPage();
    await page.goto(fixture.url('dialogs.html?view=frame'));
    const box = await page.locator('.dialog').boundingBox();
    expect(box?.width).toBeCloseTo(384, 0);
    const isOpen = () => page.locator('#state').getAttribute('data-open');

    // Pressed inside the dialog, released on the backdrop: stays.
    await page.mouse.move(box!.x + 40, box!.y + box!.height - 10);
    await page.mouse.down();
    await page.mouse.move(5, 5);
    await page.mouse.up();
    expect(await isOpen()).toBe('yes');

    // Pressed on the backdrop: closes.
    await page.mouse.move(5, 5);
    await page.mouse.down();
    expect(await isOpen()).toBe('no');
    await page.mouse.up();
    await context.close();
  });
});
