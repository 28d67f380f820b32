import type { Locator, Page } from 'playwright-core';
import { baseUrl } from './harness';

// Shared by the Navigator, experts, trade-script and indicator-dialog browser tests: the server's REST
// operations called directly (to set up scripts and positions), and the terminal's Navigator and Toolbox.

/** Logs in at the server itself and returns the access token. */
export async function apiLogin(account: string, password: string): Promise<string> {
  const reply = await fetch(`${baseUrl()}/api/v1/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ login: account, email: account, password, totp: '' }),
  });
  const json = (await reply.json()) as { data: { tokens: { access_token: string } } };
  return json.data.tokens.access_token;
}

/** Calls a REST operation with a token; GET without a body. Throws on a refusal. */
export async function api<T = unknown>(token: string, path: string, body?: unknown): Promise<T> {
  const reply = await fetch(`${baseUrl()}${path}`, {
    method: body === undefined ? 'GET' : 'POST',
    headers: { Authorization: `Bearer ${token}`, ...(body === undefined ? {} : { 'Content-Type': 'application/json' }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = (await reply.json()) as { data?: T; error?: string };
  if (!reply.ok) throw new Error(`${path}: ${reply.status} ${json.error ?? ''}`);
  return json.data as T;
}

/** Opens a market position of the account and returns its id. */
export async function openPosition(token: string, symbol: string, side: 'BUY' | 'SELL', lots: number): Promise<string> {
  const reply = await api<{ id?: string; order_id?: string }>(token, '/api/v1/orders', { symbol, side, type: 'MARKET', lots, price: 0, sl: 0, tp: 0 });
  return String(reply.id ?? reply.order_id);
}

export const navigator = (page: Page): Locator => page.locator('.panel.nav');

const escapeRegExp = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** A Navigator item row by its exact label, followed by nothing but one of the row tags. */
export const navItem = (page: Page, label: string): Locator =>
  navigator(page).locator('.tn.leaf', { hasText: new RegExp(`^${escapeRegExp(label)}(example|connected|×|(running|stopped) ×\\d+)?$`) });

/** Opens a Navigator folder that is closed. */
export async function openFolder(page: Page, label: string): Promise<void> {
  const row = navigator(page).locator('.tn:not(.leaf)', { hasText: new RegExp(`^[⊞⊟]${label}$`) });
  if ((await row.locator('.tw').textContent()) === '⊞') await row.click();
}

export async function showToolboxTab(page: Page, tab: string): Promise<void> {
  await page.locator('.toolbox .tabs.bottom > span', { hasText: new RegExp(`^${tab}$`) }).click();
}

/** The journal's texts without their time, oldest first (the Journal tab must be shown). */
export async function journalTexts(page: Page): Promise<string[]> {
  const lines = await page.locator('.toolbox .journal > div').allTextContents();
  return lines.map((l) => l.slice(l.indexOf('  ') + 2)).reverse();
}

/** The chart canvas box of the active chart window. */
export const activeChart = (page: Page): Locator => page.locator('.cwin.active .chart-canvas');
