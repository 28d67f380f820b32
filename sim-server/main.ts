import { ACCOUNT_FIXTURES } from './accountsFixture';
import { parseArgs, type CliOptions } from './cli';
import { startSimServer } from './server';

async function main(): Promise<void> {
  let options: CliOptions;
  try {
    options = parseArgs(process.argv.slice(2));
  } catch (error) {
    console.error((error as Error).message);
    process.exit(2);
  }
  const server = await startSimServer(options);
  const lines = [
    `Quorvex simulated trading server at ${server.url} (seed ${options.seed})`,
    `  price stream: ${server.url.replace(/^http/, 'ws')}/ws`,
    options.webDir ? `  terminal page: ${server.url}/ (from ${options.webDir})` : null,
    options.testApi ? '  test controls: on (/__sim/...)' : null,
    '  accounts (account / mode / master password / investor password / authenticator):',
    ...ACCOUNT_FIXTURES.map(
      (a) =>
        `    ${a.accountNo}  ${a.mode.padEnd(4)}  ${a.masterPassword.padEnd(10)} ${a.investorPassword.padEnd(10)} ` +
        `${a.totpSecret ? `TOTP ${a.totpSecret}` : 'none'}  (${a.firstName} ${a.lastName})`,
    ),
  ];
  console.log(lines.filter((l) => l !== null).join('\n'));

  let stopping = false;
  const stop = (signal: string) => {
    if (stopping) return;
    stopping = true;
    console.log(`\n${signal}: stopping`);
    server.close().then(
      () => process.exit(0),
      () => process.exit(1),
    );
    setTimeout(() => process.exit(1), 5000).unref();
  };
  process.on('SIGINT', () => stop('SIGINT'));
  process.on('SIGTERM', () => stop('SIGTERM'));
}

main().catch((error: unknown) => {
  console.error('sim-server failed to start:', error instanceof Error ? error.message : error);
  process.exit(1);
});
