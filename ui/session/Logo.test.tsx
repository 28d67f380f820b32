import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { renderToStaticMarkup } from 'react-dom/server';
import { LogoFull, LogoMark } from './Logo';

// The shapes of an SVG text as comparable records: element name with its geometry and paint.
function shapes(svg: string): string[] {
  const found: string[] = [];
  for (const m of svg.matchAll(/<(rect|path)\b([^>]*)>/g)) {
    const attr = (name: string) => new RegExp(`\\b${name}="([^"]*)"`).exec(m[2])?.[1] ?? '';
    found.push([m[1], attr('d'), attr('rx'), attr('fill'), attr('stroke-width')].join('|'));
  }
  return found;
}

describe('logo', () => {
  it('draws the mark at the asked size, hidden from assistive technology', () => {
    const html = renderToStaticMarkup(<LogoMark size={16} />);
    expect(html).toMatch(/^<svg class="logo-mark" width="16" height="16" viewBox="0 0 120 120"/);
    expect(html).toContain('aria-hidden="true"');
    expect(html).toContain('focusable="false"');
    expect(html).toContain('stroke="#0B2A5B"');
    expect(html).toContain('fill="#FACC15"');
    expect(renderToStaticMarkup(<LogoMark />)).toContain('width="18"');
  });

  it('shows the product word beside a mark of 20 px by default', () => {
    const html = renderToStaticMarkup(<LogoFull />);
    expect(html).toMatch(/^<span class="logo-full"><svg class="logo-mark" width="20"/);
    expect(html).toContain('<span class="logo-word">Quorvex</span>');
  });

  it('the page icon is the same mark, without a size of its own', () => {
    const file = readFileSync(new URL('../../logo.svg', import.meta.url), 'utf8');
    const root = /<svg\b[^>]*>/.exec(file)?.[0] ?? '';
    expect(root).toContain('viewBox="0 0 120 120"');
    expect(root).not.toMatch(/\b(width|height)=/);
    const stroke = (html: string) => /<g\b[^>]*>/.exec(html)?.[0].replace(/strokeLine/g, 'stroke-line');
    const mark = renderToStaticMarkup(<LogoMark />);
    expect(shapes(file)).toEqual(shapes(mark));
    expect(stroke(file)).toBe(stroke(mark));
  });
});
