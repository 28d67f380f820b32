import type { Page } from 'playwright-core';

/** Logs a page that shows the login dialog into the demo account the benches measure, and waits for the terminal. */
export async function logInDemo(page: Page): Promise<void> {
  await page.locator('form.dialog.login select').selectOption('demo');
  await page.locator('input[name=login]').fill('10001');
  await page.locator('input[name=password]').fill('demo-pass');
  await page.locator('button.btn-primary').click();
  await page.locator('.terminal').waitFor();
}
