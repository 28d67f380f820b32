import { renderToStaticMarkup } from 'react-dom/server';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { setState } from '../../session/store';
import type { ToolboxRequest } from '../toolboxTabs';
import { Toolbox } from './Toolbox';

function renderWithStoredTab(stored: string | null, show: ToolboxRequest | null = null): string {
  vi.stubGlobal('localStorage', { getItem: () => stored, setItem: () => undefined });
  return renderToStaticMarkup(<Toolbox show={show} style={{ height: 240 }} onClose={() => {}} openExternal={async () => {}} onOpenCode={() => {}} />);
}

const activeTab = (html: string) => /<span class="on">([^<]*)<\/span>/.exec(html)?.[1];

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('Toolbox', () => {
  it('draws the close mark and the eleven tabs in order below the body', () => {
    const html = renderWithStoredTab(null);
    const strip = [...html.matchAll(/<span[^>]*>([^<]*)<\/span>/g)].map((m) => m[1]);
    expect(strip).toEqual(['×', 'Trade', 'Exposure', 'History', 'News', 'Mailbox', 'Company', 'Alerts', 'Articles', 'Code Base', 'Experts', 'Journal']);
    expect(html).toMatch(/^<div class="toolbox" style="height:240px"><div class="toolbox-body">/);
  });

  it.each([
    [null, 'Trade'],
    ['Alerts', 'Alerts'],
    ['Code Base', 'Code Base'],
    ['journal', 'Trade'],
    ['', 'Trade'],
  ])('stored tab %j shows %s', (stored, shown) => {
    expect(activeTab(renderWithStoredTab(stored))).toBe(shown);
  });

  it('mounts with the tab of a request the terminal holds, not the stored one', () => {
    expect(activeTab(renderWithStoredTab('History', { tab: 'Journal', n: 1 }))).toBe('Journal');
  });

  it('shows the journal newest first on the Journal tab', () => {
    setState({ journal: ['10:00:02  second', '10:00:01  first'] });
    expect(renderWithStoredTab('Journal')).toContain('<div class="journal"><div>10:00:02  second</div><div>10:00:01  first</div></div>');
  });
});
