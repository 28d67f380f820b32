import { describe, expect, it } from 'vitest';
import { openableAddress } from '../session/openExternal';
import type { Session } from '../session/types';
import { COMPANY_LINKS, serverName } from './company';

const session = (demo: boolean): Session => ({ accountNo: '10001', name: 'Dana Demo', readOnly: false, demo });

describe('company page', () => {
  it.each([
    ['https://trade.quorvex.example', session(true), 'Quorvex-Demo'],
    ['https://trade.quorvex.example/', session(false), 'Quorvex-Live'],
    ['https://trade.quorvex.example', null, 'Quorvex-Live'],
    ['http://127.0.0.1:8787', session(true), 'Quorvex-Test'],
    ['not a url', session(false), 'Quorvex-Test'],
  ])('against %s names the server for %j as %s', (base, s, name) => {
    expect(serverName(base, s)).toBe(name);
  });

  it('lists eight distinct https pages, each one the link opener accepts unchanged', () => {
    expect(COMPANY_LINKS).toHaveLength(8);
    expect(new Set(COMPANY_LINKS.map((l) => l.url)).size).toBe(8);
    for (const link of COMPANY_LINKS) {
      expect(link.url.startsWith('https://')).toBe(true);
      expect(openableAddress(link.url)).toBe(link.url);
    }
  });
});
