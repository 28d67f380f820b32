import { chromium, type Browser, type BrowserContext, type BrowserContextOptions, type Page } from 'playwright-core';
import { afterAll, beforeAll, inject } from 'vitest';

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

export interface OpenChoices {
  /** Over the default 1366 by 820 window, e.g. a time zone. */
  context?: BrowserContextOptions;
  /** Runs on the new context before the page loads, e.g. to add init scripts. */
  beforeLoad?: (context: BrowserContext) => Promise<unknown>;
}

/** A fresh context (own storage) with one page at the terminal's address. */
export async function openTerminal(browser: Browser, path = '/', choices: OpenChoices = {}): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ viewport: { width: 1366, height: 820 }, ...choices.context });
  await choices.beforeLoad?.(context);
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

export interface LoginChoices {
  /** The server list's choice; the simulated accounts answer on both, refusing a mismatched mode. */
  server?: 'live' | 'demo';
  /** Sets the "Save password" box to this; left as the page offers it when not given. */
  savePassword?: boolean;
}

/** Fills the login dialog and presses Connect; nothing is waited for, as a login may be meant to fail. */
export async function submitLogin(page: Page, login: string, password: string, choices: LoginChoices = {}): Promise<void> {
  await page.getByLabel('Server', { exact: true }).selectOption(choices.server ?? 'demo');
  await page.getByLabel('Login', { exact: true }).fill(login);
  await page.getByLabel('Password', { exact: true }).fill(password);
  if (choices.savePassword !== undefined) {
    const save = page.getByLabel('Save password');
    if ((await save.isChecked()) !== choices.savePassword) await save.click();
  }
  await page.getByRole('button', { name: 'Connect' }).click();
}

/** Logs in through the start screen (the demo account unless told otherwise) and waits for the terminal window. */
export async function logIn(page: Page, login = '10001', password = 'demo-pass', choices: LoginChoices = {}): Promise<void> {
  await submitLogin(page, login, password, choices);
  await page.locator('.login-bg').waitFor({ state: 'detached' });
  await page.locator('.terminal').waitFor();
}

export interface TerminalChoices extends OpenChoices {
  /** Resets the simulated server before anything else; on unless false. */
  reset?: boolean;
  /** Stops the random walk, so prices stay where they are; it runs again after the describe block. */
  paused?: boolean;
  /** Server-side preparation after the reset, before the browser starts. */
  prepare?: () => Promise<unknown>;
  /** Logs the page in: `true` for the demo account, or the given login. Left at the login dialog otherwise. */
  login?: boolean | { account: string; password: string; choices?: LoginChoices };
  /** Further set-up of the page every test of the describe block starts from, after the login. */
  ready?: (page: Page) => Promise<void>;
}

/** The browser, context and page of a describe block, filled in by its `beforeAll`. */
export interface Terminal {
  browser: Browser;
  context: BrowserContext;
  page: Page;
}

/**
 * Registers the hooks of a describe block: a browser with one terminal page opened in `beforeAll`, both closed
 * in `afterAll`. Read the fields inside the tests: they are set only once the hook has run.
 */
export function setUpTerminal(choices: TerminalChoices = {}): Terminal {
  const terminal = {} as Terminal;
  beforeAll(async () => {
    if (choices.reset !== false) await sim('reset');
    if (choices.paused) await sim('pause', { paused: true });
    await choices.prepare?.();
    terminal.browser = await launchBrowser();
    ({ context: terminal.context, page: terminal.page } = await openTerminal(terminal.browser, '/', choices));
    const login = choices.login === true ? { account: '10001', password: 'demo-pass' } : choices.login;
    if (login) await logIn(terminal.page, login.account, login.password, login.choices);
    await choices.ready?.(terminal.page);
  });
  afterAll(async () => {
    if (choices.paused) await sim('pause', { paused: false });
    await terminal.context?.close();
    await terminal.browser?.close();
  });
  return terminal;
}
