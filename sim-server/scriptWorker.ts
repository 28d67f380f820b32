import { parentPort, workerData } from 'node:worker_threads';
import { runJob, type ScriptJob } from './scriptJob';

// A thread of the script pool: it runs one job at a time and writes the line its run has reached where the pool
// reads it, so that a run the pool has to end is still reported at its line.

const port = parentPort;
if (!port) throw new Error('scriptWorker.ts runs only as a worker thread of the script pool');
const line = new Int32Array((workerData as { line: SharedArrayBuffer }).line);

port.on('message', (job: ScriptJob) => {
  const outcome = runJob(job, (n) => {
    line[0] = n;
  });
  port.postMessage(outcome, 'reply' in outcome ? [outcome.reply.buffer] : []);
});
port.postMessage({ ready: true });
