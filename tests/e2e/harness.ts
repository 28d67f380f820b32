import { chromium, type Browser, type BrowserContext, type BrowserContextOptions, type Page } from 'playwright-core';
import { afterAll, beforeAll, expect, inject } from 'vitest';
import { PAINTER_CANVASES_EVENT, PICTURE_EVENT } from '../../ui/chart/surfaceEvents';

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

/**
 * `window.canvasPixels(canvas)` in the page: the pixels a chart canvas holds once everything drawn on it so far is
 * in it (an ImageData). A chart's canvas is drawn from a worker, and what the page shows of it follows later, as
 * the compositor takes its frames: the canvas's picture is asked of its painter instead (see chartSurface.ts).
 * `window.painterCanvases()`: the number of canvases the painter holds (see `PainterCanvases`).
 */
const CANVAS_PIXELS = `
window.canvasPixels = (canvas) => new Promise((resolve) => canvas.dispatchEvent(new CustomEvent('${PICTURE_EVENT}', { detail: resolve })))
  .then((url) => {
    if (!url) return new ImageData(1, 1);
    const image = new Image();
    image.src = url;
    return image.decode().then(() => {
      const copy = document.createElement('canvas');
      copy.width = image.naturalWidth;
      copy.height = image.naturalHeight;
      const ctx = copy.getContext('2d', { willReadFrequently: true });
      ctx.drawImage(image, 0, 0);
      return ctx.getImageData(0, 0, copy.width, copy.height);
    });
  });
window.painterCanvases = () => new Promise((resolve) => window.dispatchEvent(new CustomEvent('${PAINTER_CANVASES_EVENT}', { detail: resolve })));
`;

/** Reads a chart canvas in the page (see CANVAS_PIXELS). */
export type CanvasPixels = (canvas: HTMLCanvasElement) => Promise<ImageData>;

/** `window.painterCanvases()` in the page: how many canvases the charts' painter worker holds; null without one. */
export type PainterCanvases = () => Promise<number | null>;

/** A fresh context (own storage) with one page at the terminal's address. */
export async function openTerminal(browser: Browser, path = '/', choices: OpenChoices = {}): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({ viewport: { width: 1366, height: 820 }, ...choices.context });
  await context.addInitScript({ content: CANVAS_PIXELS });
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

export interface ServerTime {
  /** The server's time, epoch milliseconds. */
  now: number;
  running: boolean;
  /** Requests a failure rule holds until the clock passes their delay. */
  waiting: number;
}

/**
 * Moves the simulated server's clock: `{set}` or `{advance}` stop it there (`{advance: 0}` where it is), `{run:
 * true}` lets it run on, `{}` only reads it. A reset returns it to real time.
 */
export async function serverClock(move: { set?: number | string; advance?: number; run?: true } = {}): Promise<ServerTime> {
  return (await sim<{ data: ServerTime }>('clock', move)).data;
}

/** Stops the server's clock `into` milliseconds after the start of its next minute; returns that minute's start. */
export async function holdServerClockInNextMinute(into = 10_000): Promise<number> {
  const { now } = await serverClock({ advance: 0 });
  const minute = Math.floor(now / 60_000) * 60_000 + 60_000;
  await serverClock({ set: minute + into });
  return minute;
}

/**
 * Runs `steps` with the server's clock stopped where it is, so that a request held by a failure rule's `delay_ms`
 * stays in flight until the steps move the clock on; afterwards (failed or not) the clock runs on from where the
 * steps left it.
 */
export async function withServerClockHeld<T>(steps: () => Promise<T>): Promise<T> {
  await serverClock({ advance: 0 });
  try {
    return await steps();
  } finally {
    await serverClock({ run: true });
  }
}

/** Once `count` requests wait on the stopped server clock, moves it on by `ms`, which answers those due by then. */
export async function answerHeldRequests(ms: number, count = 1): Promise<void> {
  await expect.poll(async () => (await serverClock()).waiting, { timeout: 10_000 }).toBeGreaterThanOrEqual(count);
  await serverClock({ advance: ms });
}

/**
 * Stops the page's installed clock `ahead` milliseconds of page time after its present, firing what falls due
 * by then; from there on the page's time moves only by `page.clock.runFor`. Returns the time it stands at. Store
 * notifications wait for an animation frame, so the page shows the store's news only as its clock is run on.
 */
export async function pausePageClock(page: Page, ahead = 1_000): Promise<number> {
  const at = (await page.evaluate(() => Date.now())) + ahead;
  await page.clock.pauseAt(at);
  return at;
}

/**
 * Lets the page finish what the last input or message started: two animation frames (a redraw and what it
 * schedules) and a task after them. No wall-clock wait: it ends as soon as the page has got there. (Not while the
 * page's clock is paused: its frames wait for the clock.)
 */
export function settleFrames(page: Page): Promise<void> {
  return page.evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 0)))));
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
