// Runs of the chart scripts on the trading server for one chart view. A failing script is reported once per
// script, symbol and timeframe until it succeeds or is changed: every window showing that symbol and
// timeframe runs it again on every new bar, and each failure would otherwise add the same journal line.
import type { StudyResult } from '../indicators/types';
import type { ScriptRunRequest, ChartScript } from '../session/types';

/** Bars a chart asks a script to compute over. */
export const CHART_SCRIPT_LIMIT = 1000;

/** A run on the server; its reply was read at the endpoint table, so a reply that is no result is a failure. */
export type RunScript = (request: ScriptRunRequest) => Promise<StudyResult>;

/** What changes the runs: key, source and inputs of every script (a rename alone runs nothing). */
export function scriptsSignature(scripts: readonly ChartScript[] | undefined): string {
  return JSON.stringify((scripts ?? []).map((s) => [s.key, s.source, s.inputs ?? {}]));
}

const failing = new Set<string>();

function failureKey(script: ChartScript, symbol: string, tf: string): string {
  return JSON.stringify([script.key, script.source, script.inputs ?? {}, symbol, tf]);
}

function messageOf(error: unknown): string {
  return error instanceof Error && error.message ? error.message : String(error);
}

/**
 * Runs every script at once over the symbol and timeframe; resolves, when all have settled, with the results
 * of the runs that succeeded, in script order. A failure is handed to `onError` (name, message) unless the
 * same script already failed on this symbol and timeframe without succeeding since.
 */
export async function runChartScripts(
  scripts: readonly ChartScript[],
  symbol: string,
  tf: string,
  run: RunScript,
  onError: (name: string, message: string) => void,
): Promise<StudyResult[]> {
  const settled = await Promise.all(
    scripts.map(async (script) => {
      const key = failureKey(script, symbol, tf);
      try {
        const result = await run({ source: script.source, symbol, tf, limit: CHART_SCRIPT_LIMIT, inputs: script.inputs ?? {} });
        failing.delete(key);
        return result;
      } catch (error) {
        if (!failing.has(key)) {
          failing.add(key);
          onError(script.name, messageOf(error));
        }
        return null;
      }
    }),
  );
  return settled.filter((r): r is StudyResult => r !== null);
}

/** Forgets which scripts failed; for tests. */
export function resetScriptFailures(): void {
  failing.clear();
}
