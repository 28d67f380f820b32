import { spawn } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { WebSocket } from 'ws';
import { parseArgs } from './cli';

describe('command line', () => {
  it('defaults to a local server on 8787 without test controls', () => {
    expect(parseArgs([])).toEqual({ port: 8787, host: '127.0.0.1', seed: 1, testApi: false });
  });

  it('reads every option', () => {
    expect(parseArgs(['--port', '0', '--host', '0.0.0.0', '--seed', '7', '--test-api', '--web', '.e2e-dist'])).toEqual({
      port: 0, host: '0.0.0.0', seed: 7, testApi: true, webDir: '.e2e-dist',
    });
  });

  it.each([[['--port', 'x']], [['--port', '70000']], [['--seed', '1.5']], [['--web']], [['--verbose']]])('refuses %j', (args) => {
    expect(() => parseArgs(args)).toThrow(/usage: sim-server/);
  });
});

describe('the server process', () => {
  it.each(['SIGINT', 'SIGTERM'] as const)('prints its address and the accounts, then stops cleanly on %s with a stream open', async (signal) => {
    const child = spawn(process.execPath, ['--import', 'tsx', 'sim-server/main.ts', '--port', '0', '--seed', '4'], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    try {
      let out = '';
      child.stdout.on('data', (chunk: Buffer) => {
        out += chunk.toString();
      });
      const exited = new Promise<number | null>((resolve) => child.on('exit', (code) => resolve(code)));
      const end = Date.now() + 15000;
      while (!/Tara Token/.test(out) && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
      const url = /at (http:\/\/\S+)/.exec(out)?.[1];
      expect(url, out).toBeDefined();
      for (const account of ['10001', '20001', '20002', 'JBSWY3DPEHPK3PXP']) expect(out).toContain(account);
      expect((await fetch(`${url}/api/v1/market/instruments`)).status).toBe(200);
      const ws = new WebSocket(`${url?.replace('http', 'ws')}/ws`);
      await new Promise((resolve, reject) => {
        ws.on('open', resolve);
        ws.on('error', reject);
      });
      child.kill(signal);
      expect(await exited).toBe(0);
    } finally {
      child.kill('SIGKILL');
    }
  }, 20000);
});
