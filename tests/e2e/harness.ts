import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { inject } from 'vitest';

// Debian's Chromium, headless, with everything that would reach for the (absent) network switched off.
export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export function baseUrl(): string {
  return inject('baseUrl');
}

export function launchBrowser(): Promise<Browser> {
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
}

/** A fresh context (own storage) with one page at the terminal's address. */
export async function openTerminal(browser: Browser, path = '/'): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ viewport: { width: 1366, height: 820 } });
  const page = await context.newPage();
  await page.goto(baseUrl() + path);
  return { context, page };
}

/** Calls a test control of the simulated server (`/__sim/<name>`): POST with a body, GET without. */
export async function sim<T = unknown>(name: string, body?: unknown): Promise<T> {
  const reply = await fetch(`${baseUrl()}/__sim/${name}`, {
    method: body === undefined && name === 'log' ? 'GET' : 'POST',
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await reply.text();
  if (!reply.ok) throw new Error(`/__sim/${name} failed with ${reply.status}: ${text}`);
  return (text ? JSON.parse(text) : null) as T;
}
