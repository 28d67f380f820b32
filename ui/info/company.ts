import { CLIENT_PORTAL_URL, PRODUCTION_API_BASE, WEB_SITE_URL } from '../session/links';
import type { Session } from '../session/types';

// The company page's fixed content: the broker's addresses, the support contact and the server's name.

const PORTAL = new URL(CLIENT_PORTAL_URL).origin;

export interface CompanyLink {
  label: string;
  url: string;
}

export const COMPANY_LINKS: readonly CompanyLink[] = [
  { label: 'Website', url: `${WEB_SITE_URL}/` },
  { label: 'Client area (deposit, withdraw, verification)', url: `${PORTAL}/` },
  { label: 'Deposit', url: `${PORTAL}/deposit` },
  { label: 'Withdraw', url: `${PORTAL}/withdraw` },
  { label: 'Trading accounts & passwords', url: CLIENT_PORTAL_URL },
  { label: 'Support', url: `${PORTAL}/support` },
  { label: 'Privacy policy', url: `${WEB_SITE_URL}/legal/privacy-policy` },
  { label: 'Risk disclosure', url: `${WEB_SITE_URL}/legal/risk-disclosure` },
];

export const SUPPORT_EMAIL = 'support@quorvex.example';

export const RISK_WARNING =
  'Risk warning: CFDs are complex instruments and come with a high risk of losing money rapidly due to leverage. ' +
  'Consider whether you understand how CFDs work and whether you can afford the high risk of losing your money.';

function hostOf(address: string): string | null {
  try {
    return new URL(address).hostname;
  } catch {
    // An address that is no URL cannot be the production server.
    return null;
  }
}

/** "Quorvex-Demo" or "Quorvex-Live" against the production server, "Quorvex-Test" against any other. */
export function serverName(apiBase: string, session: Session | null): string {
  if (hostOf(apiBase) !== hostOf(PRODUCTION_API_BASE)) return 'Quorvex-Test';
  return session?.demo ? 'Quorvex-Demo' : 'Quorvex-Live';
}
