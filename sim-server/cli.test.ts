import { describe, expect, it } from 'vitest';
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
