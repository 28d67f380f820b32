import { defineConfig } from 'vitest/config';

// Browser tests share one simulated server and one built page; files run one after another so that
// account state changed by one file is reset before the next.
export default defineConfig({
  test: {
    include: ['tests/e2e/**/*.test.ts'],
    globalSetup: ['tests/e2e/globalSetup.ts'],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 120_000,
    // What a test waits for comes from a browser and a server on a machine that may be busy: polls give it time.
    expect: { poll: { timeout: 10_000 } },
  },
});
