import { mkdirSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { launchBrowser, openTerminal, sim } from './harness';

// The built style sheet, probed in the built page: the start screen's login dialog plus small pieces of
// markup placed into the page the way the components write them.

const SHOTS = '/tmp/qv-shots';

type Theme = 'light' | 'dark';

// Theme variables: the light values and the dark ones (the brand yellow is the same in both).
const VARIABLES: [string, string, string][] = [
  ['--chrome', '#f0f0f0', '#1b1b1b'],
  ['--panel', '#fff', '#121212'],
  ['--panel-alt', '#f7f7f7', '#181818'],
  ['--border', '#d4d4d4', '#333'],
  ['--text', '#1a1a1a', '#e6e6e6'],
  ['--muted', '#6b7280', '#9ca3af'],
  ['--sel', '#cfe3ff', '#24364f'],
  ['--sel-text', '#0b2a5b', '#e6f0ff'],
  ['--buy', '#1558d6', '#4c8dff'],
  ['--sell', '#d32f2f', '#ef5350'],
  ['--up', '#1558d6', '#4c8dff'],
  ['--down', '#d32f2f', '#ef5350'],
  ['--brand', '#facc15', '#facc15'],
  ['--tab-on', '#fff', '#121212'],
  ['--input', '#fff', '#1e1e1e'],
  ['--dialog', '#f0f0f0', '#1b1b1b'],
];

/** #rgb or #rrggbb as the rgb() text that computed styles report. */
function rgb(hex: string): string {
  const h = hex.length === 4 ? [...hex.slice(1)].map((c) => c + c).join('') : hex.slice(1);
  const [r, g, b] = [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16));
  return `rgb(${r}, ${g}, ${b})`;
}

async function setTheme(page: Page, theme: Theme) {
  await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
}

/** Computed style properties of the first element matching the selector. */
function styleOf(page: Page, selector: string, props: string[], pseudo?: string): Promise<Record<string, string>> {
  return page.evaluate(
    ([sel, names, pseudoElt]) => {
      const el = document.querySelector(sel as string);
      if (!el) throw new Error(`no element ${sel}`);
      const cs = getComputedStyle(el, pseudoElt as string | undefined);
      return Object.fromEntries((names as string[]).map((n) => [n, cs.getPropertyValue(n).trim()]));
    },
    [selector, props, pseudo] as const,
  );
}

/** Places markup into a probe box at the end of the body (it is removed again by `clearProbe`). */
async function probe(page: Page, html: string) {
  await page.evaluate((markup) => {
    let box = document.getElementById('style-probe');
    if (!box) {
      box = document.createElement('div');
      box.id = 'style-probe';
      document.body.appendChild(box);
    }
    box.innerHTML = markup;
  }, html);
}

async function clearProbe(page: Page) {
  await page.evaluate(() => document.getElementById('style-probe')?.remove());
}

describe('style sheet and themes', () => {
  let browser: Browser;
  let context: BrowserContext;
  let page: Page;

  beforeAll(async () => {
    await sim('reset');
    mkdirSync(SHOTS, { recursive: true });
    browser = await launchBrowser();
    ({ context, page } = await openTerminal(browser));
    await page.locator('.login-bg form.dialog.login').waitFor();
  });
  afterAll(async () => {
    await context?.close();
    await browser?.close();
  });

  it.each(['light', 'dark'] as Theme[])('defines every theme variable of the %s theme on the root', async (theme) => {
    await setTheme(page, theme);
    const values = await styleOf(page, 'html', VARIABLES.map(([name]) => name));
    expect(values).toEqual(Object.fromEntries(VARIABLES.map(([name, light, dark]) => [name, theme === 'light' ? light : dark])));
  });

  it('shows the light values for a missing or unknown theme', async () => {
    await page.evaluate(() => document.documentElement.removeAttribute('data-theme'));
    expect(await styleOf(page, 'html', ['--panel', 'color-scheme'])).toEqual({ '--panel': '#fff', 'color-scheme': 'light' });
    await setTheme(page, 'dark');
    await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'sepia'));
    expect(await styleOf(page, 'html', ['--panel'])).toEqual({ '--panel': '#fff' });
  });

  it.each([
    ['light', '#f0f0f0', '#1a1a1a', '#f0f0f0', '#d4d4d4', '#fff'],
    ['dark', '#1b1b1b', '#e6e6e6', '#1b1b1b', '#333', '#121212'],
  ] as [Theme, string, string, string, string, string][])(
    '%s: page, start screen and login dialog take the theme at once',
    async (theme, chrome, text, dialog, border, title) => {
      await setTheme(page, theme);
      expect(await styleOf(page, 'html', ['background-color', 'color', 'color-scheme', 'font-size'])).toEqual({
        'background-color': rgb(chrome),
        color: rgb(text),
        'color-scheme': theme,
        'font-size': '12px',
      });
      expect((await styleOf(page, 'body', ['font-family']))['font-family']).toBe('"Segoe UI", Roboto, Arial, sans-serif');
      expect(await styleOf(page, '.login-bg', ['position', 'background-color', 'z-index'])).toEqual({
        position: 'fixed',
        'background-color': rgb(chrome),
        'z-index': '50',
      });
      expect(
        await styleOf(page, 'form.dialog.login', ['background-color', 'border-top-width', 'border-top-color', 'border-radius', 'width', 'overflow']),
      ).toEqual({
        'background-color': rgb(dialog),
        'border-top-width': '1px',
        'border-top-color': rgb(border),
        'border-radius': '4px',
        width: '420px',
        overflow: 'hidden',
      });
      expect(await styleOf(page, '.dialog-title', ['background-color', 'font-size', 'padding'])).toEqual({
        'background-color': rgb(title),
        'font-size': '14px',
        padding: '10px 12px',
      });
      expect(await styleOf(page, '.dialog-title .logo', ['background-color', 'color', 'width', 'font-weight'])).toEqual({
        'background-color': rgb('#facc15'),
        color: rgb('#0b0b0c'),
        width: '18px',
        'font-weight': '800',
      });
      await page.screenshot({ path: `${SHOTS}/login-${theme}.png` });
    },
  );

  it.each(['light', 'dark'] as Theme[])('%s: the login form grid, its fields and its footer', async (theme) => {
    await setTheme(page, theme);
    expect(await styleOf(page, 'form.dialog.login .form', ['display', 'grid-template-columns', 'row-gap', 'column-gap', 'padding', 'font-size'])).toEqual({
      display: 'grid',
      'grid-template-columns': '110px 262px', // 420 less the frame and 18 px either side, less the label column and gap
      'row-gap': '8px',
      'column-gap': '10px',
      padding: '16px 18px 6px',
      'font-size': '14px',
    });
    expect(await styleOf(page, 'form.dialog.login .form > label', ['text-align'])).toEqual({ 'text-align': 'right' });
    expect(await styleOf(page, 'form.dialog.login label.nd-check', ['text-align', 'display', 'column-gap'])).toEqual({
      'text-align': 'left',
      display: 'flex',
      'column-gap': '6px',
    });
    expect(await styleOf(page, 'input[name=login]', ['background-color', 'border-top-color', 'border-radius', 'padding', 'width'])).toEqual({
      'background-color': rgb(theme === 'light' ? '#fff' : '#1e1e1e'),
      'border-top-color': rgb(theme === 'light' ? '#d4d4d4' : '#333'),
      'border-radius': '2px',
      padding: '6px 8px',
      width: '262px',
    });
    expect(await styleOf(page, 'form.dialog.login .foot', ['background-color', 'color', 'margin', 'padding'])).toEqual({
      'background-color': rgb(theme === 'light' ? '#fff' : '#121212'),
      color: rgb(theme === 'light' ? '#6b7280' : '#9ca3af'),
      margin: '6px 18px 16px',
      padding: '8px 10px',
    });
  });

  it.each(['light', 'dark'] as Theme[])('%s: Connect is brand yellow, darker when hovered and enabled only', async (theme) => {
    await setTheme(page, theme);
    const button = 'form.dialog.login .btn-primary';
    await page.locator('input[name=login]').fill('');
    await page.locator(button).hover();
    // disabled: no hover colour, faded
    expect(await styleOf(page, button, ['background-color', 'color', 'opacity'])).toEqual({
      'background-color': rgb('#facc15'),
      color: rgb('#0b0b0c'),
      opacity: '0.55',
    });
    await page.locator('input[name=login]').fill('10001');
    await page.locator('input[name=password]').fill('x');
    await page.locator(button).hover();
    expect(await styleOf(page, button, ['background-color', 'opacity', 'font-size', 'font-weight', 'padding', 'border-top-style'])).toEqual({
      'background-color': rgb('#eab308'),
      opacity: '1',
      'font-size': '15px',
      'font-weight': '700',
      padding: '14px',
      'border-top-style': 'none',
    });
    await page.mouse.move(0, 0);
    expect((await styleOf(page, button, ['background-color']))['background-color']).toBe(rgb('#facc15'));
    await page.locator('input[name=password]').fill('');
  });

  it.each([
    ['light', '#0b0b0c', '#ffffff'],
    ['dark', '#facc15', '#0b0b0c'],
  ] as [Theme, string, string][])('%s: the primary button outside the login dialog, and the trade buttons', async (theme, bg, fg) => {
    await setTheme(page, theme);
    await probe(
      page,
      `<div class="modal-bg"><div class="dialog order" style="width:min(560px, 96vw)">
         <div class="quotes"><span class="sell">1.08</span><span class="buy">1.09</span></div>
         <div class="actions"><button class="btn-sell">Sell</button><button class="btn-buy">Buy</button></div>
         <div class="actions one"><button class="btn-primary">Apply</button></div>
       </div></div>`,
    );
    expect(await styleOf(page, '#style-probe .btn-primary', ['background-color', 'color'])).toEqual({ 'background-color': rgb(bg), color: rgb(fg) });
    expect((await styleOf(page, '#style-probe .btn-sell', ['background-color']))['background-color']).toBe(rgb('#d32f2f'));
    expect((await styleOf(page, '#style-probe .btn-buy', ['background-color', 'color']))).toEqual({
      'background-color': rgb('#1558d6'),
      color: rgb('#ffffff'),
    });
    expect((await styleOf(page, '#style-probe .actions', ['grid-template-columns', 'column-gap']))).toEqual({
      'grid-template-columns': '252px 252px',
      'column-gap': '18px',
    });
    expect((await styleOf(page, '#style-probe .actions.one', ['grid-template-columns']))['grid-template-columns']).toBe('522px');
    expect(await styleOf(page, '#style-probe .quotes .sell', ['color', 'font-size', 'font-weight', 'font-variant-numeric'])).toEqual({
      color: rgb(theme === 'light' ? '#d32f2f' : '#ef5350'),
      'font-size': '34px',
      'font-weight': '700',
      'font-variant-numeric': 'tabular-nums',
    });
    expect((await styleOf(page, '#style-probe .modal-bg', ['background-color', 'z-index']))).toEqual({
      'background-color': 'rgba(0, 0, 0, 0.35)',
      'z-index': '50',
    });
    await clearProbe(page);
  });

  it.each([
    ['light', '#dbe7fb', '#0b2a5b', '#0b2a5b'],
    ['dark', '#1d2b45', '#e6eefc', '#f5f5f5'],
  ] as [Theme, string, string, string][])('%s: theme rules beyond the variables', async (theme, titleBg, titleText, logoWord) => {
    await setTheme(page, theme);
    await probe(
      page,
      `<div class="charts-area tiled" style="height:200px;grid-template-columns:repeat(2, minmax(0, 1fr))">
         <div class="cwin active"><div class="cwin-title"><svg width="18" height="18"></svg> EURUSD,M15</div></div>
         <div class="cwin"><div class="cwin-title">GBPUSD,M15</div></div>
       </div>
       <span class="logo-full"><svg class="logo-mark" width="20" height="20"></svg><span class="logo-word">Quorvex</span></span>`,
    );
    expect(await styleOf(page, '.cwin.active .cwin-title', ['background-color', 'color', 'font-weight'])).toEqual({
      'background-color': rgb(titleBg),
      color: rgb(titleText),
      'font-weight': '700',
    });
    expect(await styleOf(page, '.cwin:not(.active) .cwin-title', ['background-color', 'color', 'font-weight'])).toEqual({
      'background-color': rgb(theme === 'light' ? '#f0f0f0' : '#1b1b1b'),
      color: rgb(theme === 'light' ? '#6b7280' : '#9ca3af'),
      'font-weight': '400',
    });
    expect(await styleOf(page, '.cwin.active', ['border-top-color'])).toEqual({ 'border-top-color': rgb('#2f7bf5') });
    expect(await styleOf(page, '.cwin-title svg', ['width', 'height'])).toEqual({ width: '14px', height: '14px' });
    expect(await styleOf(page, '.charts-area.tiled', ['row-gap', 'padding', 'grid-template-rows'])).toEqual({
      'row-gap': '3px',
      padding: '3px',
      'grid-template-rows': '194px', // one row of equal height: 200 less the spacing
    });
    expect(await styleOf(page, '.logo-full', ['color', 'column-gap', 'font-size', 'white-space'])).toEqual({
      color: rgb(logoWord),
      'column-gap': '2px',
      'font-size': '13px',
      'white-space': 'nowrap',
    });
    expect((await styleOf(page, '.logo-full .logo-mark', ['margin-right']))['margin-right']).toBe('0px');
    await clearProbe(page);
  });

  it('keeps the information pages and Chart Properties light in the dark theme', async () => {
    await setTheme(page, 'dark');
    await probe(
      page,
      `<div class="toolbox"><div class="toolbox-body">
         <div class="ins"><div class="ins-bar"><span class="seg"><span class="on">Today</span><span>This week</span></span></div>
           <table class="grid ins-cal"><thead><tr><th>Time</th></tr></thead><tbody><tr class="past"><td>09:00</td></tr></tbody></table>
           <div class="ins-body">text</div>
         </div>
       </div></div>
       <div class="dialog" style="width:min(520px, 96vw)"><div class="dialog-title">Chart Properties</div>
         <div class="cp-tabs"><span class="on">Common</span><span>Show</span></div>
         <div class="cp-body"><label class="cp-row"><span>Grid<small>Show the grid</small></span><input type="checkbox"></label></div>
       </div>
       <div class="dialog other" style="width:300px"><div class="dialog-title">Other</div></div>`,
    );
    expect(await styleOf(page, '.ins', ['background-color', 'color', 'color-scheme'])).toEqual({
      'background-color': rgb('#fff'),
      color: rgb('#1a1a1a'),
      'color-scheme': 'light',
    });
    expect((await styleOf(page, '.ins-bar', ['background-color', 'position']))).toEqual({ 'background-color': rgb('#f7f8fa'), position: 'sticky' });
    expect((await styleOf(page, '.ins-cal th', ['background-color']))['background-color']).toBe(rgb('#f7f7f7'));
    expect((await styleOf(page, '.ins-cal tr.past', ['color']))['color']).toBe(rgb('#8a8f98'));
    expect((await styleOf(page, '.seg .on', ['background-color', 'color']))).toEqual({ 'background-color': rgb('#1f6feb'), color: rgb('#fff') });
    expect((await styleOf(page, '.ins-body', ['color', 'white-space']))).toEqual({ color: rgb('#333'), 'white-space': 'pre-wrap' });
    expect((await styleOf(page, '.dialog:has(.cp-tabs)', ['background-color', 'color']))).toEqual({
      'background-color': rgb('#f0f0f0'),
      color: rgb('#1a1a1a'),
    });
    expect((await styleOf(page, '.cp-tabs .on', ['background-color', 'border-top-color']))).toEqual({
      'background-color': rgb('#fff'),
      'border-top-color': rgb('#c8ccd2'),
    });
    expect((await styleOf(page, '.cp-row', ['border-bottom-color', 'padding']))).toEqual({ 'border-bottom-color': rgb('#eceef1'), padding: '8px 16px' });
    expect((await styleOf(page, '.cp-row input', ['width', 'accent-color']))).toEqual({ width: '17px', 'accent-color': rgb('#2196f3') });
    // any other dialog follows the dark theme
    expect((await styleOf(page, '.dialog.other', ['background-color']))['background-color']).toBe(rgb('#1b1b1b'));
    await clearProbe(page);
  });

  it('forbids text selection everywhere while a splitter is dragged', async () => {
    await page.evaluate(() => document.body.classList.add('dragging'));
    expect((await styleOf(page, '.dialog-title', ['user-select']))['user-select']).toBe('none');
    await page.evaluate(() => document.body.classList.remove('dragging'));
    expect((await styleOf(page, '.dialog-title', ['user-select']))['user-select']).toBe('auto');
  });

  it('shows the signal bars with the tag spacing around an undistorted 16 by 12 picture', async () => {
    await probe(
      page,
      `<div class="statusbar"><span class="net bad"><svg class="sig" width="16" height="12" viewBox="0 0 16 12"></svg><span>No connection</span></span></div>`,
    );
    const box = await page.locator('#style-probe svg.sig').evaluate((el) => {
      const cs = getComputedStyle(el);
      return { width: cs.width, height: cs.height, padding: cs.padding, radius: cs.borderRadius, marginRight: cs.marginRight };
    });
    expect(box).toEqual({ width: '16px', height: '12px', padding: '1px 6px', radius: '3px', marginRight: '-2px' });
    expect((await styleOf(page, '#style-probe .net', ['color', 'margin-left']))['color']).toBe(rgb('#ef5350'));
    await clearProbe(page);
  });

  describe('terminal window', () => {
    let terminal: Page;
    let terminalContext: BrowserContext;

    beforeAll(async () => {
      ({ context: terminalContext, page: terminal } = await openTerminal(browser));
      await terminal.locator('form.dialog.login select').selectOption('demo');
      await terminal.locator('input[name=login]').fill('10001');
      await terminal.locator('input[name=password]').fill('demo-pass');
      await terminal.locator('form.dialog.login .btn-primary').click();
      await terminal.locator('.terminal .statusbar').waitFor();
      // let the stream connect, so the status bar shows its signal
      await terminal.locator('.net.ok').waitFor();
    });
    afterAll(async () => {
      await terminalContext?.close();
    });

    /** Whether what the pointer would meet at (x, y) lies inside `selector`: the element is painted on top there. */
    const topmostIn = (x: number, y: number, selector: string) =>
      terminal.evaluate(([px, py, sel]) => document.elementFromPoint(px, py)?.closest(sel) != null, [x, y, selector] as const);

    async function chooseTheme(theme: Theme) {
      await terminal.locator('.menubar > *', { hasText: 'View' }).click();
      await terminal.locator('.menubar .dropdown > *', { hasText: theme === 'dark' ? 'Dark theme' : 'Light theme' }).click();
      await terminal.waitForFunction((t) => document.documentElement.dataset.theme === t, theme);
    }

    it.each([
      ['dark', '#1b1b1b', '#121212', '#121212', '#9ca3af', '#24364f', '#e6f0ff', '#1d2b45'],
      ['light', '#f0f0f0', '#fff', '#fff', '#6b7280', '#cfe3ff', '#0b2a5b', '#dbe7fb'],
    ] as [Theme, string, string, string, string, string, string, string][])(
      'View menu %s theme: the frame takes its colours at once',
      async (theme, chrome, panel, tabOn, muted, sel, selText, activeTitle) => {
        await chooseTheme(theme);
        expect(await styleOf(terminal, '.terminal', ['height', 'display', 'flex-direction'])).toEqual({ height: '820px', display: 'flex', 'flex-direction': 'column' });
        expect(await styleOf(terminal, '.titlebar', ['background-color', 'padding', 'white-space'])).toEqual({
          'background-color': rgb(panel),
          padding: '6px 10px',
          'white-space': 'nowrap',
        });
        for (const bar of ['.menubar', '.toolbar', '.statusbar']) {
          expect((await styleOf(terminal, bar, ['background-color']))['background-color']).toBe(rgb(chrome));
        }
        expect((await styleOf(terminal, '.statusbar', ['color', 'column-gap']))).toEqual({ color: rgb(muted), 'column-gap': '24px' });
        // the Market Watch tool is on with the default layout
        expect(await styleOf(terminal, '.toolbar .tool.on', ['background-color', 'color', 'border-top-color', 'height'])).toEqual({
          'background-color': rgb(sel),
          color: rgb(selText),
          'border-top-color': rgb('#8fb3e8'),
          height: '24px',
        });
        expect(await styleOf(terminal, '.tabs.charts > .on', ['background-color', 'font-weight'])).toEqual({
          'background-color': rgb(tabOn),
          'font-weight': '600',
        });
        expect((await styleOf(terminal, '.cwin.active .cwin-title', ['background-color']))['background-color']).toBe(rgb(activeTitle));
        expect(await styleOf(terminal, '.split-v', ['width', 'cursor'])).toEqual({ width: '5px', cursor: 'col-resize' });
        expect(await styleOf(terminal, '.toolbox', ['height'])).toEqual({ height: '240px' });
        expect((await styleOf(terminal, '.net svg.sig', ['width', 'height']))).toEqual({ width: '16px', height: '12px' });
        await terminal.screenshot({ path: `${SHOTS}/terminal-${theme}.png` });
      },
    );

    it('opens a menu as a framed list over the charts', async () => {
      await terminal.locator('.menubar > *', { hasText: 'Charts' }).click();
      expect(await styleOf(terminal, '.menubar .dropdown', ['position', 'z-index', 'min-width', 'top'])).toMatchObject({
        position: 'absolute',
        'z-index': '20',
        'min-width': '190px',
      });
      const name = await terminal.locator('.menubar > .on').boundingBox();
      const list = await terminal.locator('.menubar .dropdown').boundingBox();
      expect(list!.x).toBeCloseTo(name!.x, 0);
      expect(list!.y).toBeCloseTo(name!.y + name!.height, 0);
      // it hangs over the toolbar and down over the charts, on top of both
      const [toolbar, charts] = [await terminal.locator('.toolbar').boundingBox(), await terminal.locator('.charts-area').boundingBox()];
      expect(list!.y + list!.height).toBeGreaterThan(charts!.y + 20);
      expect(await topmostIn(list!.x + 20, toolbar!.y + toolbar!.height / 2, '.menubar .dropdown')).toBe(true);
      expect(await topmostIn(list!.x + 20, list!.y + list!.height - 6, '.menubar .dropdown')).toBe(true);
      // a key hint sits at the right end of its row
      const row = terminal.locator('.menubar .dropdown > *', { hasText: 'Grid' });
      const [rowBox, hintBox] = [await row.boundingBox(), await row.locator('small').boundingBox()];
      expect(rowBox!.x + rowBox!.width - (hintBox!.x + hintBox!.width)).toBeCloseTo(14, 0);
      await terminal.screenshot({ path: `${SHOTS}/terminal-menu.png` });
      await terminal.locator('.menubar > .on').click();
    });

    it('hangs the New Chart list 26 px below its tool, above everything, scrolling beyond 60% of the window', async () => {
      const tool = terminal.locator('.toolbar .tool[title="New Chart"]');
      await tool.click();
      const list = terminal.locator('.nc-menu');
      await list.waitFor();
      // placed from the inside of the tool's 1 px frame
      const [toolBox, listBox] = [await tool.boundingBox(), await list.boundingBox()];
      expect(listBox!.y - toolBox!.y).toBeCloseTo(1 + 26, 0);
      expect(listBox!.x).toBeCloseTo(toolBox!.x + 1, 0);
      const charts = await terminal.locator('.charts-area').boundingBox();
      expect(listBox!.y + listBox!.height).toBeGreaterThan(charts!.y + 20);
      expect(await topmostIn(listBox!.x + 20, listBox!.y + listBox!.height - 6, '.nc-menu')).toBe(true);
      expect(await styleOf(terminal, '.nc-menu', ['top', 'z-index', 'min-width', 'max-height', 'overflow-y', 'text-align'])).toEqual({
        top: '26px',
        'z-index': '40',
        'min-width': '180px',
        'max-height': '492px', // 60% of 820
        'overflow-y': 'auto',
        'text-align': 'left',
      });
      expect(await styleOf(terminal, '.nc-title', ['font-weight', 'color'])).toEqual({ 'font-weight': '700', color: rgb('#6b7280') });
      await terminal.screenshot({ path: `${SHOTS}/terminal-newchart.png` });
      await tool.click();
      await list.waitFor({ state: 'detached' });
    });

    it.each(['light', 'dark'] as Theme[])('%s: the Change Password dialog in its frame', async (theme) => {
      await chooseTheme(theme);
      await terminal.locator('.menubar > *', { hasText: 'File' }).click();
      await terminal.locator('.menubar .dropdown > *', { hasText: 'Change Password…' }).click();
      const dialog = terminal.locator('.modal-bg .dialog', { hasText: 'Change Password' });
      await dialog.waitFor();
      expect((await dialog.boundingBox())!.width).toBeCloseTo(480, 0);
      expect(await styleOf(terminal, '.modal-bg .form.nd-form', ['grid-template-columns'])).toEqual({
        'grid-template-columns': '140px 292px', // 480 less the frame and 18 px either side, less labels and gap
      });
      expect(await styleOf(terminal, '.modal-bg .pw-kind', ['display', 'row-gap'])).toEqual({ display: 'grid', 'row-gap': '4px' });
      expect(await styleOf(terminal, '.modal-bg .nd-foot', ['display', 'justify-content', 'border-top-width', 'padding'])).toEqual({
        display: 'flex',
        'justify-content': 'flex-end',
        'border-top-width': '1px',
        padding: '10px 14px 12px',
      });
      expect(await styleOf(terminal, '.modal-bg .ct-btn.primary', ['background-color', 'color', 'opacity'])).toEqual({
        'background-color': rgb('#1558d6'),
        color: rgb('#ffffff'),
        opacity: '0.55', // nothing typed yet
      });
      await terminal.screenshot({ path: `${SHOTS}/password-${theme}.png` });
      await dialog.locator('.dialog-title .x').click();
      await dialog.waitFor({ state: 'detached' });
    });
  });

  describe('narrow windows', () => {
    afterAll(async () => {
      await page.setViewportSize({ width: 1366, height: 820 });
    });

    // A dialog frame with its own width keeps it up to 96 % of the window; every dialog is capped at 420 px.
    it.each([
      [400, 376, 384, 'block', '90px'],
      [500, 420, 420, 'block', '90px'],
      [600, 420, 420, 'block', '90px'],
      [601, 420, 520, 'none', '110px'],
      [1366, 420, 520, 'none', '110px'],
    ])('at %i px the login dialog is %i px and a 520 px frame %i px; the phone box is %s', async (width, login, framed, phone, labels) => {
      await page.setViewportSize({ width, height: 800 });
      await probe(
        page,
        `<div class="modal-bg"><div class="dialog" style="width:min(520px, 96vw)"><div class="form"><label>A</label><input></div></div></div>`,
      );
      expect((await page.locator('form.dialog.login').boundingBox())?.width).toBeCloseTo(login, 0);
      expect((await page.locator('#style-probe .dialog').boundingBox())?.width).toBeCloseTo(framed, 0);
      expect((await styleOf(page, 'form.dialog.login .phone-only', ['display']))['display']).toBe(phone);
      expect((await styleOf(page, 'form.dialog.login .form', ['grid-template-columns']))['grid-template-columns']).toMatch(new RegExp(`^${labels} `));
      if (width === 400) {
        expect((await styleOf(page, 'form.dialog.login .phone-only', ['border-top-width']))['border-top-width']).toBe('1px');
        await clearProbe(page);
        for (const theme of ['light', 'dark'] as Theme[]) {
          await setTheme(page, theme);
          await page.screenshot({ path: `${SHOTS}/login-phone-${theme}.png` });
        }
      }
      await clearProbe(page);
    });
  });
});
