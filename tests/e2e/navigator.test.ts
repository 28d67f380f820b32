import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { setUpTerminal, submitLogin } from './harness';
import { authCode, TOTP_SECRET } from './fixtures/authCode';
import { activeChart, api, apiLogin, journalTexts, navigator, navItem, openFolder, showToolboxTab } from './navigatorFixture';

// The Navigator against the simulated server: switching accounts from its Accounts folder, and dragging an
// indicator and a custom script onto a chart; its script lists follow the login's client.

const title = (page: Page) => page.locator('.titlebar').textContent();
const storedJson = (page: Page, key: string) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? 'null'), key);

describe('Navigator', () => {
  const terminal = setUpTerminal({
    login: { account: '10001', password: 'demo-pass', choices: { savePassword: true } },
    prepare: async () => {
      await api(await apiLogin('10001', 'demo-pass'), '/api/v1/scripts', { name: 'Dana Cross', source: 'strategy("Dana Cross")\n' });
    },
  });

  it('switches accounts: a server account opens the login, a saved one switches by its token', async () => {
    const { page } = terminal;
    await expect.poll(() => navItem(page, '10001: Dana Demo (Demo)').getAttribute('class')).toBe('tn leaf acct cur');
    // 20001 belongs to the same client: listed from the server until it is saved.
    const serverRow = navigator(page).locator('.tn.acct.dim', { hasText: '20001 (live)' });
    await serverRow.waitFor();
    await serverRow.dblclick();
    await expect.poll(() => page.getByLabel('Login', { exact: true }).inputValue()).toBe('20001');
    await submitLogin(page, '20001', 'live-pass', { server: 'live', savePassword: true });
    await expect.poll(() => title(page)).toContain('20001 - Quorvex-Live');

    const back = navigator(page).locator('.tn.acct', { hasText: /^10001: Dana Demo \(Demo\)/ });
    expect(await back.getAttribute('title')).toBe('Double-click to switch to this account');
    expect(await navigator(page).locator('.tn.acct.dim').count()).toBe(0);
    await back.dblclick();
    await expect.poll(() => title(page)).toContain('10001 - Quorvex-Demo');
    await expect.poll(() => back.getAttribute('class')).toBe('tn leaf acct cur');
  });

  it('a dragged indicator opens its parameters for the chart, a dragged custom script goes on the charts', async () => {
    const { page } = terminal;
    await openFolder(page, 'Trend');
    await navItem(page, 'Bollinger Bands').dragTo(activeChart(page));
    const dialog = page.locator('.dialog', { hasText: 'Bollinger Bands' });
    await dialog.getByRole('button', { name: 'OK' }).click();
    await expect.poll(async () => (await storedJson(page, 'qv_indicators')).map((i: { id: string }) => i.id)).toEqual(['ma', 'bands']);

    await openFolder(page, 'Custom \\(Pine Script\\)');
    await navItem(page, 'EMA Ribbon').dragTo(activeChart(page));
    await expect.poll(async () => (await storedJson(page, 'qv_chart_scripts')) ?? []).toEqual([
      expect.objectContaining({ key: 'EMA Ribbon', name: 'EMA Ribbon', source: expect.stringContaining('indicator("EMA Ribbon"') }),
    ]);
    await showToolboxTab(page, 'Journal');
    const lines = await journalTexts(page);
    expect(lines).toContain('indicator "Bollinger Bands" added to EURUSD,M15');
    expect(lines).toContain('custom indicator "EMA Ribbon" added to EURUSD,M15');
  });

  it('keeps closed folders closed after a reload', async () => {
    const { page } = terminal;
    await navigator(page).locator('.tn:not(.leaf)', { hasText: /^[⊞⊟]Scripts$/ }).click();
    await page.reload();
    await navigator(page).waitFor();
    expect(await navigator(page).locator('.tn:not(.leaf)', { hasText: /^[⊞⊟]Scripts$/ }).locator('.tw').textContent()).toBe('⊞');
    expect(await navItem(page, 'Close All Positions').count()).toBe(0);
  });
  it('lists the scripts of the client it is logged in for after a login to another client', async () => {
    const { page } = terminal;
    await navItem(page, 'Dana Cross').waitFor();
    await navigator(page).locator('.tn.link', { hasText: 'Login to Trade Account…' }).click();
    await submitLogin(page, '20002', 'totp-pass', { server: 'live' });
    await page.getByLabel('2FA code', { exact: true }).fill(authCode(TOTP_SECRET));
    await page.getByRole('button', { name: 'Connect' }).click();
    await expect.poll(() => title(page)).toContain('20002 - Quorvex-Live');
    await expect.poll(() => navItem(page, 'Dana Cross').count()).toBe(0);
    expect(await navItem(page, 'SMA Crossover').count()).toBe(1);
  });
});
