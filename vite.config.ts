import { readFileSync } from 'node:fs';
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { DEFAULT_API_BASE } from './build/defaults.ts';

// The trading server's address is compiled into the page; QV_API_BASE picks another one at build time
// (the simulated server for the demo and the browser tests).
const apiBase = (process.env.QV_API_BASE || DEFAULT_API_BASE).replace(/\/+$/, '');

// The icon stays at /logo.svg in the build (the host's asset table and the page's icon link name it so).
function rootLogo(): Plugin {
  return {
    name: 'qv-root-logo',
    apply: 'build',
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: 'logo.svg', source: readFileSync('logo.svg') });
    },
  };
}

export default defineConfig({
  base: '/',
  plugins: [react(), rootLogo()],
  define: {
    __QV_API_BASE__: JSON.stringify(apiBase),
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The host serves every file from its own table; one script bundle and one style sheet keep that table small.
    cssCodeSplit: false,
    // The one bundle (the workers' sources inside it) is meant to be one: the warning's advice to split it does not
    // apply, and the limit stays near its size so that a large new dependency still shows.
    chunkSizeWarningLimit: 600,
  },
});
