import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { setUpTerminal, sim } from './harness';

// The market information pages and the mailbox as a user meets them: the economic calendar's priority filter
// kept across a reload, news and analysis whose texts hold markup shown as written, and mail marked read.

type HttpEntry = { seq: number; kind: string; method?: string; path?: string; body?: string | null; status?: number };

async function showTab(page: Page, name: string) {
  await page.locator('.toolbox .tabs > *', { hasText: new RegExp(`^${name}$`) }).click();
}

describe('market information', () => {
  // The simulated calendar places one event of each priority on every UTC day.
  const terminal = setUpTerminal({ context: { timezoneId: 'UTC' }, login: true });

  it('filters the calendar by priority, and keeps the filter and the week view across a reload', async () => {
    const { page } = terminal;
    await showTab(page, 'News');
    await page.getByRole('button', { name: 'Economic calendar' }).click();
    const table = page.locator('table.ins-cal');
    await table.waitFor();
    // The simulated week has one event of each priority every day.
    await page.getByRole('button', { name: 'This week' }).click();
    await expect.poll(() => table.locator('tr.ins-day').count()).toBe(7);
    expect(await table.locator('tbody tr:not(.ins-day)').count()).toBe(21);
    const counts = await page.locator('label.imp small').allTextContents();
    expect(counts).toEqual(['7', '7', '7']);

    await page.locator('label.imp', { hasText: 'Low' }).click();
    await page.locator('label.imp', { hasText: 'High' }).click();
    await expect.poll(() => table.locator('tbody tr:not(.ins-day)').count()).toBe(7);
    expect(await table.locator('.imp-tag').allTextContents()).toEqual(Array(7).fill('Medium'));
    expect(await page.evaluate(() => localStorage.getItem('qv_cal_impacts'))).toBe('["medium"]');
    // The last selected priority cannot be switched off.
    await page.locator('label.imp', { hasText: 'Medium' }).click();
    expect(await page.evaluate(() => localStorage.getItem('qv_cal_impacts'))).toBe('["medium"]');

    await page.reload();
    await page.locator('table.ins-cal').waitFor();
    expect(await page.locator('label.imp.on').allTextContents()).toEqual(['Medium 7']);
    expect(await page.locator('.seg .on').allTextContents()).toEqual(['Economic calendar', 'This week']);
    expect(await page.locator('table.ins-cal tbody tr:not(.ins-day)').count()).toBe(7);

    // Today shows today's medium event alone, whatever the counts say.
    await page.getByRole('button', { name: 'Today' }).click();
    await expect.poll(() => page.locator('table.ins-cal tbody tr').count()).toBe(1);
    expect(await page.locator('table.ins-cal tr.ins-day').count()).toBe(0);
    expect(await page.locator('label.imp small').allTextContents()).toEqual(['7', '7', '7']);
  });

  it('keeps the calendar bar below the News switch while the week scrolls', async () => {
    const { page } = terminal;
    await showTab(page, 'News');
    await page.getByRole('button', { name: 'Economic calendar' }).click();
    await page.getByRole('button', { name: 'This week' }).click();
    await page.locator('table.ins-cal').waitFor();
    for (const label of ['High', 'Low']) {
      if (!(await page.locator('label.imp', { hasText: label }).getAttribute('class'))?.includes('on')) {
        await page.locator('label.imp', { hasText: label }).click();
      }
    }
    await page.locator('table.ins-cal tbody tr').last().scrollIntoViewIfNeeded();
    const [outer, inner] = await page.locator('.ins-bar').evaluateAll((bars) =>
      bars.map((b) => {
        const r = b.getBoundingClientRect();
        return { top: r.top, bottom: r.bottom };
      }),
    );
    expect(inner.top).toBeGreaterThanOrEqual(outer.bottom - 1);
    expect(await page.getByRole('button', { name: 'Market news' }).isVisible()).toBe(true);
  });

  it('shows a news body with its markup as written and its line breaks kept', async () => {
    const { page } = terminal;
    await page.getByRole('button', { name: 'Market news' }).click();
    const item = page.locator('.ins-item', { hasText: 'Chip makers lift S&amp;P 500 futures' });
    await item.click();
    const body = item.locator('.ins-body');
    expect(await body.innerText()).toBe(
      'Futures on the S&amp;P 500 rose after <b>strong</b> results from chip makers.\nTraders now look to the minutes of the last Fed meeting.',
    );
    expect(await body.locator('b').count()).toBe(0);
    expect(await page.evaluate(() => localStorage.getItem('qv_news_view'))).toBe('news');
  });

  it('filters the analysis by symbol and shows its bodies as written', async () => {
    const { page } = terminal;
    await showTab(page, 'Articles');
    await page.locator('.ins-item').first().waitFor();
    const all = await page.locator('.ins-item').count();
    await page.locator('.chip', { hasText: /^XAUUSD$/ }).click();
    expect(await page.locator('.ins-item .ins-sym').allTextContents()).toEqual(['XAUUSD']);
    expect(await page.locator('.ins-item .sig.buy').count()).toBe(1);
    await page.locator('.chip', { hasText: /^All$/ }).click();
    expect(await page.locator('.ins-item').count()).toBe(all);
    const outlook = page.locator('.ins-item', { hasText: 'Weekly outlook' });
    await outlook.click();
    expect(await outlook.locator('.ins-body').innerText()).toContain('\nKey dates: ECB on Thursday, BoJ on Friday <b>(Tokyo time)</b> &amp; US retail sales.');
  });

  it('opens company links outside the page only', async () => {
    const { page } = terminal;
    await page.evaluate(() => {
      const opened: string[] = [];
      (window as unknown as { __opened: string[] }).__opened = opened;
      window.open = ((url?: string | URL) => {
        opened.push(String(url));
        return null;
      }) as typeof window.open;
    });
    await showTab(page, 'Company');
    expect(await page.locator('.company-head small').innerText()).toBe('Server: Quorvex-Test · Account 10001');
    const before = page.url();
    await page.getByRole('link', { name: 'Deposit', exact: true }).click();
    await expect.poll(() => page.evaluate(() => (window as unknown as { __opened: string[] }).__opened)).toEqual([
      'https://my.quorvex.example/deposit',
    ]);
    expect(page.url()).toBe(before);
  });
});

describe('economic calendar failures', () => {
  const terminal = setUpTerminal({ reset: false, login: true });

  it('shows a failed first load in the page until Refresh succeeds, then keeps the table over a later failure', async () => {
    const { page } = terminal;
    const cut = () => page.route('**/api/v1/calendar', (route) => route.abort('connectionrefused'));
    await cut();
    await showTab(page, 'News');
    const empty = page.locator('.ins-empty');
    await expect.poll(() => empty.innerText()).toBe('Calendar unavailable: No connection to the trading server.');
    expect(await page.locator('label.imp small').allTextContents()).toEqual(['0', '0', '0']);

    await page.unroute('**/api/v1/calendar');
    await page.getByRole('button', { name: 'Refresh' }).click();
    const table = page.locator('table.ins-cal');
    await table.waitFor();
    expect(await empty.count()).toBe(0);

    await cut();
    const failed = page.waitForEvent('requestfailed', (request) => request.url().endsWith('/api/v1/calendar'));
    await page.getByRole('button', { name: 'Refresh' }).click();
    await failed;
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    expect(await table.count()).toBe(1);
    expect(await page.getByText('Calendar unavailable', { exact: false }).count()).toBe(0);
    await page.unroute('**/api/v1/calendar');
  });
});

describe('mailbox', () => {
  const terminal = setUpTerminal({ login: true });

  it('merges mail and notifications newest first, and marks a message read once on opening', async () => {
    const { page } = terminal;
    await showTab(page, 'Mailbox');
    const rows = page.locator('table.mailbox tbody tr:not(.mail-body)');
    await rows.first().waitFor();
    expect(await rows.count()).toBe(5);
    expect(await rows.first().locator('td').nth(1).innerText()).toBe('Margin requirements for gold');
    expect(await page.locator('table.mailbox tr.unread').count()).toBe(3);

    const mark = (await sim<{ data: HttpEntry[] }>('log')).data.at(-1)?.seq ?? 0;
    const gold = rows.filter({ hasText: 'Margin requirements for gold' });
    await gold.click();
    const body = page.locator('tr.mail-body');
    expect(await body.innerText()).toBe(
      'Margin requirements for XAUUSD and XAGUSD may rise ahead of major data releases.\nCheck <b>Free margin</b> &amp; open positions before the release.',
    );
    expect(await body.locator('b').count()).toBe(0);
    await expect.poll(() => page.locator('table.mailbox tr.unread').count()).toBe(2);
    await gold.click();
    await gold.click();

    const reads = (await sim<{ data: HttpEntry[] }>('log')).data.filter((e) => e.seq > mark && e.path === '/api/v1/messages/read');
    expect(reads.map((e) => [e.status, JSON.parse(e.body ?? '{}')])).toEqual([[200, { message_id: '10001-n1' }]]);

    // The server stored it: a new load still shows it read.
    await showTab(page, 'Journal');
    await showTab(page, 'Mailbox');
    await rows.first().waitFor();
    expect(await page.locator('table.mailbox tr.unread').count()).toBe(2);
    expect(await rows.filter({ hasText: 'Your monthly statement is available' }).locator('td').first().innerText()).toBe('Quorvex');
  });
});
