// The title bar's text, after the logo.

import type { Session } from '../session/types';

export function titleBarText(session: Session | null, selected: string, tf: string): string {
  const mode = session?.demo ? 'Demo' : 'Live';
  const readOnly = session?.readOnly ? ' (read only)' : '';
  return `${session?.accountNo ?? ''} - Quorvex-${mode}: ${mode} Account${readOnly} - Hedge - Quorvex Ltd - [${selected},${tf}]`;
}

/** The server name of the Help menu: the production server names the account's mode; any other is a test server. */
export function serverName(demo: boolean, apiBase: string, productionBase: string): string {
  if (apiBase.replace(/\/+$/, '') !== productionBase.replace(/\/+$/, '')) return 'Quorvex-Test';
  return demo ? 'Quorvex-Demo' : 'Quorvex-Live';
}
