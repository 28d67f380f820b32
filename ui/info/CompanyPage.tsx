import type { MouseEvent } from 'react';
import { API_BASE } from '../session/api';
import { BRAND_BLUE, LOGO_STROKES } from '../session/logoGlyph';
import { useStore } from '../session/useStore';
import { COMPANY_LINKS, RISK_WARNING, SUPPORT_EMAIL, serverName } from './company';

export interface CompanyPageProps {
  openExternal: (url: string) => void | Promise<void>;
}

/** The Toolbox tab "Company": the broker, the server and account in use, its links and the risk warning. */
export function CompanyPage({ openExternal }: CompanyPageProps) {
  const session = useStore((s) => s.session);
  const follow = (e: MouseEvent<HTMLAnchorElement>, url: string) => {
    // The web view never navigates away from the terminal: the link opener decides where the page opens.
    e.preventDefault();
    void openExternal(url);
  };
  return (
    <div className="company">
      <div className="company-head">
        <span className="logo">
          <svg width="14" height="14" viewBox="0 0 120 120" aria-hidden="true" focusable="false">
            <g fill="none" stroke={BRAND_BLUE} strokeLinecap="round" strokeLinejoin="round">
              {LOGO_STROKES.map((s) => (
                <path key={s.d} d={s.d} strokeWidth={s.width} />
              ))}
            </g>
          </svg>
        </span>
        <div>
          <b>Quorvex</b>
          <br />
          <small>
            Server: {serverName(API_BASE, session)} · Account {session?.accountNo ?? ''}
          </small>
        </div>
      </div>
      <div className="company-links">
        {COMPANY_LINKS.map((link) => (
          <a key={link.url} href={link.url} onClick={(e) => follow(e, link.url)}>
            {link.label}
          </a>
        ))}
      </div>
      <p className="muted">Support: {SUPPORT_EMAIL}</p>
      <p className="muted company-risk">{RISK_WARNING}</p>
    </div>
  );
}
