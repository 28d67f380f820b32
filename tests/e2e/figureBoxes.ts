import type { Page } from 'playwright-core';

/**
 * The live figures under the selector whose box is not measured or not exactly as wide as the text it holds, as
 * "text box-width px for text-width px"; empty when every box fits its text.
 */
export const figureMisfits = (page: Page, selector: string): Promise<string[]> =>
  page.locator(selector).evaluateAll((figures) =>
    figures.flatMap((figure) => {
      const range = document.createRange();
      range.selectNodeContents(figure);
      const text = range.getBoundingClientRect().width;
      const box = figure.getBoundingClientRect().width;
      return figure.hasAttribute('data-settled') && Math.abs(box - text) < 0.01 ? [] : [`"${figure.textContent}" ${box} px for ${text} px`];
    }),
  );
