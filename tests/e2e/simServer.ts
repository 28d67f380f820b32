import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { once } from 'node:events';
import { rmSync } from 'node:fs';
import { createServer } from 'node:net';

/** A loopback port that nothing listens on at the moment of asking. */
export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

async function waitForServer(url: string, child: ChildProcess): Promise<void> {
  const deadline = Date.now() + 60_000;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`simulated server exited with ${child.exitCode}`);
    try {
      const reply = await fetch(url);
      if (reply.ok) return;
    } catch {
      // not listening yet: try again shortly
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`simulated server did not answer at ${url}`);
}

export interface SimServer {
  base: string;
  /** Stops the server and removes the page built for it. */
  stop: () => Promise<void>;
}

/**
 * Builds the page against a simulated server on a free port and starts that server with its test controls.
 * A folder per run: two runs at once must not overwrite each other's page (each has its own port).
 */
export async function startSimServer(outDir: string, seed: number): Promise<SimServer> {
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  execFileSync('npx', ['vite', 'build', '--outDir', outDir, '--emptyOutDir', '--logLevel', 'warn'], {
    env: { ...process.env, QV_API_BASE: base },
    stdio: 'inherit',
  });
  const sim = spawn(
    process.execPath,
    ['--import', 'tsx', 'sim-server/main.ts', '--port', String(port), '--host', '127.0.0.1', '--test-api', '--seed', String(seed), '--web', outDir],
    { stdio: ['ignore', 'ignore', 'inherit'] },
  );
  const stop = async () => {
    if (sim.exitCode === null) {
      sim.kill('SIGTERM');
      await once(sim, 'exit');
    }
    rmSync(outDir, { recursive: true, force: true });
  };
  try {
    await waitForServer(`${base}/api/v1/market/instruments`, sim);
  } catch (error) {
    await stop();
    throw error;
  }
  return { base, stop };
}
