// Runs every benchmark of this folder (`*.bench.ts`), one after another so they do not skew each other's
// timings, and reports which failed. The host start-up benchmark needs a display and a host build, so it runs
// on its own: `xvfb-run -a npx tsx bench/host/startup.bench.ts`.
//
//   npm run bench [-- name-part [options]]   e.g. `npm run bench -- ticks` runs only bench/ticks.bench.ts;
//   options after the name go to each benchmark run (`npm run bench -- chart --stream-seconds=180`)

import { spawnSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const filter = process.argv[2] ?? '';
const options = process.argv.slice(3);
const benches = readdirSync(here)
  .filter((name) => name.endsWith('.bench.ts') && name.includes(filter))
  .sort();

if (benches.length === 0) {
  console.error(`No benchmark in bench/ matches "${filter}".`);
  process.exit(1);
}

const failed: string[] = [];
for (const name of benches) {
  console.log(`\n== ${name}`);
  const run = spawnSync(process.execPath, ['--import', 'tsx', join(here, name), ...options], { stdio: 'inherit' });
  if (run.status !== 0) failed.push(`${name} (${run.signal ?? `exit ${run.status}`})`);
}

if (failed.length > 0) {
  console.error(`\nFailed: ${failed.join(', ')}`);
  process.exit(1);
}
