import type { TestProject } from 'vitest/node';
import { startSimServer } from './simServer';

declare module 'vitest' {
  export interface ProvidedContext {
    baseUrl: string;
  }
}

// One build of the page, compiled against one simulated server on a free port, serves every browser test.
export default async function setup(project: TestProject) {
  const server = await startSimServer(`.e2e-dist/run-${process.pid}`, 7);
  project.provide('baseUrl', server.base);
  return server.stop;
}
