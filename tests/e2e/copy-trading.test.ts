import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser, logIn, openTerminal, setUpTerminal, sim, submitLogin } from './harness';
import { authCode, TOTP_SECRET } from './fixtures/authCode';

// Copy trading as a client meets it: following a strategy with a multiplier typed with a decimal comma, seeing it
// followed after a reload, stopping; applying as a provider; pausing and resuming one's own strategy; and an
// investor login refused with the server's text.

/** A live login; account 20002 answers the authenticator question as well. */
async function logInLive(page: Page, login: string, password: string) {
  if (login !== '20002') return logIn(page, login, password, { server: 'live' });
  await submitLogin(page, login, password, { server: 'live' });
  const code = page.getByLabel('2FA code', { exact: true });
  await code.waitFor();
  await code.fill(authCode(TOTP_SECRET));
  await page.getByRole('button', { name: 'Connect' }).click();
  await page.locator('.login-bg').waitFor({ state: 'detached' });
}

async function openDialog(page: Page) {
  await page.locator('.toolbar [title="Copy Trading"]').click();
  await page.locator('.dialog.copyt').waitFor();
}

const dialog = (page: Page) => page.locator('.dialog.copyt');
const tabs = (page: Page) => dialog(page).locator('.ct-tabs > *').allTextContents();
const message = (page: Page) => dialog(page).locator('.ct-ok, .error').first();

async function journal(page: Page): Promise<string> {
  await page.locator('.toolbox .tabs > *', { hasText: /^Journal$/ }).click();
  return page.locator('.journal').innerText();
}

describe('following strategies', () => {
  const terminal = setUpTerminal({ ready: (page) => logInLive(page, '20001', 'live-pass') });

  it('lists the strategies, follows one with 1,5, sees it followed after a reload, and stops copying', async () => {
    const { page } = terminal;
    await openDialog(page);
    const rows = dialog(page).locator('.ct-table tbody tr');
    await expect.poll(() => rows.count()).toBe(7);
    const first = await rows.first().locator('td').allTextContents();
    expect(first).toEqual(['#1', 'Steady Majors', '+38.6%', '64%', '8.2%', '1284', '20%', '$500', '']);
    expect(await rows.filter({ hasText: 'Crypto Swing' }).locator('td').allTextContents()).toEqual([
      'New',
      'Crypto Swing · 9 trades so far',
      '+6.8%',
      '55.6%',
      '5.1%',
      'New',
      '30%',
      '$200',
      '',
    ]);

    // A name and description written by another client are shown as text.
    await rows.filter({ hasText: 'Night Owl' }).click();
    const detail = dialog(page).locator('.ct-detail');
    expect(await detail.locator('b').first().innerText()).toBe('Night Owl <FX> & Co');
    expect(await detail.locator('p').first().innerText()).toBe(
      'Scalps the Asian session on <b>AUDJPY</b> & NZDJPY.\nRisk per trade 0.5 %, no martingale, no grid.',
    );

    await rows.filter({ hasText: 'Steady Majors' }).click();
    const multiplier = page.getByLabel('Lot multiplier');
    expect(await multiplier.inputValue()).toBe('1.0');
    await multiplier.fill('1,5');
    expect(await multiplier.inputValue()).toBe('1.5');
    expect(await detail.locator('.muted').first().innerText()).toBe(
      '1.00 lot of the trader = 1.50 lot for you · profit share 20% on winning trades',
    );
    await dialog(page).getByRole('button', { name: 'Copy', exact: true }).click();
    await expect.poll(() => message(page).innerText()).toBe('copying Steady Majors ×1.5');
    // The message comes first; the lists follow when the reload after the action has arrived.
    await expect.poll(() => tabs(page)).toEqual(['Strategies', 'Copying (1)', 'My strategy']);
    await expect.poll(() => rows.first().locator('td').last().innerText()).toBe('copying');
    await dialog(page).locator('.x').click();
    expect(await journal(page)).toContain('copying Steady Majors ×1.5');

    await page.reload();
    await page.locator('.login-bg').waitFor({ state: 'detached' });
    await openDialog(page);
    await expect.poll(() => tabs(page)).toEqual(['Strategies', 'Copying (1)', 'My strategy']);
    await dialog(page).locator('.ct-tabs > *', { hasText: 'Copying' }).click();
    const copying = await dialog(page).locator('.ct-table tbody tr td').allTextContents();
    expect(copying.slice(0, 5)).toEqual(['Steady Majors', '20001', '×1.5', '0.0%', '20%']);
    expect(copying[5]).toMatch(/^\d{4}-\d{2}-\d{2}$/);

    await dialog(page).locator('.ct-tabs > *', { hasText: 'Strategies' }).click();
    await dialog(page).locator('.ct-table tbody tr', { hasText: 'Steady Majors' }).click();
    const prompts: string[] = [];
    page.once('dialog', (d) => {
      prompts.push(d.message());
      void d.accept();
    });
    await dialog(page).getByRole('button', { name: 'Stop copying' }).click();
    await expect.poll(() => message(page).innerText()).toBe('stopped copying Steady Majors');
    expect(prompts).toEqual(['Stop copying Steady Majors? Open copied positions stay open.']);
    await expect.poll(() => tabs(page)).toEqual(['Strategies', 'Copying', 'My strategy']);

    await dialog(page).locator('.x').click();
    expect(await journal(page)).toContain('stopped copying Steady Majors');
  });

  it('shows a failed Copy in the dialog and in the journal, and changes nothing', async () => {
    const { page } = terminal;
    await sim('fail', { path: '/api/v1/copy/follow', status: 503, body: { error: 'Copy trading is closed for maintenance' } });
    await openDialog(page);
    await dialog(page).locator('.ct-table tbody tr', { hasText: 'Gold Momentum' }).click();
    await dialog(page).getByRole('button', { name: 'Copy', exact: true }).click();
    await expect.poll(() => dialog(page).locator('.error').innerText()).toBe('Copy trading is closed for maintenance');
    expect(await tabs(page)).toEqual(['Strategies', 'Copying', 'My strategy']);
    await dialog(page).locator('.x').click();
    expect(await journal(page)).toContain('Copy Gold Momentum failed: Copy trading is closed for maintenance');
  });

  it('applies as a provider and shows the sent screen, then the pending status', async () => {
    const { page } = terminal;
    await openDialog(page);
    await dialog(page).locator('.ct-tabs > *', { hasText: 'My strategy' }).click();
    expect(await dialog(page).locator('.ct-intro').first().innerText()).toBe(
      'List account 20001 as a strategy. Clients copy every trade you place on it and pay you a share of their profit. Our team reviews each application first.',
    );
    const apply = dialog(page).getByRole('button', { name: 'Apply to become a provider' });
    expect(await apply.isDisabled()).toBe(true);
    await page.getByLabel('Name').fill('  Lee Swing ');
    await page.getByLabel('Description').fill('Swing trades on majors.\nTwo to five days.');
    await page.getByLabel('Profit share %').fill('2a5');
    expect(await page.getByLabel('Profit share %').inputValue()).toBe('25');
    await apply.click();
    await dialog(page).getByText('Application sent').waitFor();
    expect(await dialog(page).locator('.ct-done p').first().innerText()).toBe('Your strategy was sent for review.');
    expect(await dialog(page).locator('.ct-ok').count()).toBe(0);

    // Away from the sent screen, a failure still shows where it happened.
    await sim('fail', { path: '/api/v1/copy/follow', status: 503, body: { error: 'Copy trading is closed for maintenance' } });
    await dialog(page).locator('.ct-tabs > *', { hasText: 'Strategies' }).click();
    await dialog(page).locator('.ct-table tbody tr', { hasText: 'Gold Momentum' }).click();
    await dialog(page).getByRole('button', { name: 'Copy', exact: true }).click();
    await expect.poll(() => dialog(page).locator('.error').innerText()).toBe('Copy trading is closed for maintenance');
    await dialog(page).locator('.ct-tabs > *', { hasText: 'My strategy' }).click();
    await dialog(page).getByText('Application sent').waitFor();

    await dialog(page).getByRole('button', { name: 'View my strategy' }).click();
    await expect.poll(() => dialog(page).locator('.foot').first().innerText()).toContain('Lee Swing — Waiting for review — usually within one business day');
    expect(await page.getByLabel('Name').inputValue()).toBe('Lee Swing');
    expect(await page.getByLabel('Profit share %').inputValue()).toBe('25');
    expect(await dialog(page).getByRole('button', { name: 'Save changes' }).isEnabled()).toBe(true);
  });

  it('closes on a press that starts on the backdrop only', async () => {
    const { page } = terminal;
    // The dialog is still open from the test before.
    const name = page.getByLabel('Name');
    const field = await name.boundingBox();
    if (!field) throw new Error('the name field has no box');
    await page.mouse.move(field.x + 5, field.y + 5);
    await page.mouse.down();
    await page.mouse.move(5, 5);
    await page.mouse.up();
    expect(await dialog(page).count()).toBe(1);
    await page.mouse.click(5, 5);
    await dialog(page).waitFor({ state: 'detached' });
  });
});

describe('the demo and the investor login of a client who copies', () => {
  let browser: Browser;

  beforeAll(async () => {
    await sim('reset');
    browser = await launchBrowser();
    // The live account of the client copies a strategy; its demo account sees the subscription too.
    const { context, page } = await openTerminal(browser);
    await logInLive(page, '20001', 'live-pass');
    await openDialog(page);
    await dialog(page).locator('.ct-table tbody tr', { hasText: 'Steady Majors' }).click();
    await dialog(page).getByRole('button', { name: 'Copy', exact: true }).click();
    await dialog(page).locator('.ct-tabs > *', { hasText: 'Copying (1)' }).waitFor();
    await context.close();
  });
  afterAll(async () => {
    await browser?.close();
  });

  it('lets an investor login stop nothing', async () => {
    const { context, page } = await openTerminal(browser);
    // The investor login of the copying account itself: an investor login sees only its own account's copies.
    await logInLive(page, '20001', 'live-view');
    await openDialog(page);
    await expect.poll(() => tabs(page)).toEqual(['Strategies', 'Copying (1)', 'My strategy']);
    await dialog(page).locator('.ct-table tbody tr', { hasText: 'Steady Majors' }).click();
    expect(await dialog(page).getByRole('button', { name: 'Stop copying' }).isDisabled()).toBe(true);
    await dialog(page).locator('.ct-tabs > *', { hasText: 'Copying' }).click();
    expect(await dialog(page).getByRole('button', { name: 'Stop', exact: true }).isDisabled()).toBe(true);
    await context.close();
  });

  it('keeps a demo login from copying, and lets it stop copying only on consent', async () => {
    const { context, page } = await openTerminal(browser);
    await logIn(page, '10001', 'demo-pass');
    await openDialog(page);
    await expect.poll(() => tabs(page)).toEqual(['Strategies', 'Copying (1)', 'My strategy']);
    const detail = dialog(page).locator('.ct-detail');
    const demoText = detail.getByText('Log in with a live account to copy.', { exact: true });

    await dialog(page).locator('.ct-table tbody tr', { hasText: 'Gold Momentum' }).click();
    expect(await dialog(page).getByRole('button', { name: 'Copy', exact: true }).isDisabled()).toBe(true);
    expect(await demoText.count()).toBe(1);

    await dialog(page).locator('.ct-table tbody tr', { hasText: 'Steady Majors' }).click();
    expect(await detail.locator('.ct-row span').innerText()).toBe('You copy this strategy with account 20001.');
    expect(await demoText.count()).toBe(1);
    const stop = dialog(page).getByRole('button', { name: 'Stop copying' });
    expect(await stop.isEnabled()).toBe(true);

    const mark = (await sim<{ data: { seq: number }[] }>('log')).data.at(-1)?.seq ?? 0;
    page.once('dialog', (d) => void d.dismiss());
    await stop.click();
    const sent = async () =>
      (await sim<{ data: { seq: number; path?: string }[] }>('log')).data.filter((e) => e.seq > mark && e.path === '/api/v1/copy/unfollow');
    expect(await sent()).toEqual([]);
    expect(await tabs(page)).toEqual(['Strategies', 'Copying (1)', 'My strategy']);

    page.once('dialog', (d) => void d.accept());
    await stop.click();
    await expect.poll(() => message(page).innerText()).toBe('stopped copying Steady Majors');
    await expect.poll(() => tabs(page)).toEqual(['Strategies', 'Copying', 'My strategy']);
    expect(await sent()).toHaveLength(1);
    await context.close();
  });
});

describe('the provider’s own strategy', () => {
  let browser: Browser;

  beforeAll(async () => {
    browser = await launchBrowser();
  });
  beforeEach(async () => {
    await sim('reset');
  });
  afterAll(async () => {
    await browser?.close();
  });

  it('pauses and resumes copying of an approved strategy', async () => {
    const { context, page } = await openTerminal(browser);
    await logInLive(page, '20002', 'totp-pass');
    await openDialog(page);
    await dialog(page).locator('.ct-tabs > *', { hasText: 'My strategy' }).click();
    const status = dialog(page).locator('.foot');
    await expect.poll(() => status.innerText()).toContain('Tara Trend — Live — your strategy is listed and can be copied');
    expect(await status.innerText()).toContain('Profit share earned $1,234.50');
    await page.getByLabel('Description').fill('edited, not sent');

    await dialog(page).getByRole('button', { name: 'Pause copying' }).click();
    await expect.poll(() => message(page).innerText()).toBe('copying paused');
    await expect.poll(() => status.innerText()).toContain('Tara Trend — Paused');
    // The reload after pausing keeps what is being typed.
    expect(await page.getByLabel('Description').inputValue()).toBe('edited, not sent');

    await dialog(page).getByRole('button', { name: 'Resume copying' }).click();
    await expect.poll(() => message(page).innerText()).toBe('copying resumed');
    await expect.poll(() => status.innerText()).toContain('Tara Trend — Live');
    await context.close();
  });

  it('refuses an investor login with the server’s text', async () => {
    const { context, page } = await openTerminal(browser);
    await logInLive(page, '20002', 'totp-view');
    await openDialog(page);
    await dialog(page).locator('.ct-table tbody tr', { hasText: 'Steady Majors' }).click();
    expect(await dialog(page).getByRole('button', { name: 'Copy', exact: true }).isDisabled()).toBe(true);
    await dialog(page).locator('.ct-tabs > *', { hasText: 'My strategy' }).click();
    await dialog(page).getByRole('button', { name: 'Pause copying' }).click();
    const refusal = 'This login is read-only (investor password): trading and changes are not allowed';
    await expect.poll(() => dialog(page).locator('.error').last().innerText()).toBe(refusal);
    expect(await dialog(page).getByRole('button', { name: 'Save changes' }).isDisabled()).toBe(true);
    await dialog(page).locator('.x').click();
    expect(await journal(page)).toContain(`Pause copying failed: ${refusal}`);
    await context.close();
  });
});
