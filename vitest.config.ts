import { defineConfig } from 'vitest/config';
import { DEFAULT_API_BASE } from './build/defaults.ts';

export default defineConfig({
  define: {
    __QV_API_BASE__: JSON.stringify(DEFAULT_API_BASE),
  },
  test: {
    include: ['ui/**/*.test.{ts,tsx}', 'sim-server/**/*.test.ts', 'build/**/*.test.ts', 'bench/**/*.test.ts'],
    environment: 'node',
    // Formatting of times must hold in a zone that is not UTC.
    env: { TZ: 'Europe/Berlin' },
  },
});
