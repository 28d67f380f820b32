// Command line: --port 8787 --host 127.0.0.1 --seed N --test-api --web DIR

export interface CliOptions {
  port: number;
  host: string;
  seed: number;
  testApi: boolean;
  webDir?: string;
}

export const USAGE = 'usage: sim-server [--port 8787] [--host 127.0.0.1] [--seed N] [--test-api] [--web DIR]';

export function parseArgs(args: readonly string[]): CliOptions {
  const options: CliOptions = { port: 8787, host: '127.0.0.1', seed: 1, testApi: false };
  for (let i = 0; i < args.length; i++) {
    const arg = args[i];
    const value = () => {
      const v = args[++i];
      if (v === undefined) throw new Error(`${arg} needs a value\n${USAGE}`);
      return v;
    };
    switch (arg) {
      case '--port': {
        const port = Number(value());
        if (!Number.isInteger(port) || port < 0 || port > 65535) throw new Error(`bad port\n${USAGE}`);
        options.port = port;
        break;
      }
      case '--host':
        options.host = value();
        break;
      case '--seed': {
        const seed = Number(value());
        if (!Number.isInteger(seed)) throw new Error(`the seed must be a whole number\n${USAGE}`);
        options.seed = seed;
        break;
      }
      case '--test-api':
        options.testApi = true;
        break;
      case '--web':
        options.webDir = value();
        break;
      case '--help':
      case '-h':
        console.log(USAGE);
        process.exit(0);
        break;
      default:
        throw new Error(`unknown option ${arg}\n${USAGE}`);
    }
  }
  return options;
}

