import { useId, useRef, useState, type FormEvent, type MouseEvent } from 'react';
import { API_BASE } from './api';
import { AuthCodeInput } from './AuthCodeInput';
import { errorText } from './errorText';
import { hostBridge } from './hostBridge';
import { CLIENT_PORTAL_URL, PHONE_APP_URL, PRODUCTION_API_BASE } from './links';
import {
  canSubmitLogin,
  cleanLoginInput,
  loginDefaults,
  loginError,
  loginStorageEntries,
  serverOptions,
  type ServerChoice,
} from './loginForm';
import { openExternal } from './openExternal';
import { loginAccount } from './session';
import { readLocal, writeLocal } from './storage';

const SERVER_OPTIONS = serverOptions(API_BASE, PRODUCTION_API_BASE);

function rememberChoices(entries: [string, string][]): void {
  // Remembering the last choices is a convenience; a full or refused storage must not block the login.
  for (const [key, value] of entries) writeLocal(key, value);
}

/** A link that opens outside the web view. */
function ExternalLink({ href, children }: { href: string; children: string }) {
  const open = (e: MouseEvent<HTMLAnchorElement>) => {
    e.preventDefault();
    void openExternal(href);
  };
  return (
    <a href={href} target="_blank" rel="noreferrer" onClick={open}>
      {children}
    </a>
  );
}

interface LoginDialogProps {
  /** Account number to start with; the password field then takes the focus. */
  prefill?: string;
  /** Present when the dialog lies over the terminal; without it the dialog is the start screen. */
  onDone?: () => void;
}

export function LoginDialog({ prefill, onDone }: LoginDialogProps) {
  const [defaults] = useState(() => loginDefaults(readLocal));
  const [login, setLogin] = useState(prefill || defaults.login);
  const [password, setPassword] = useState('');
  const [savePassword, setSavePassword] = useState(defaults.savePassword);
  const [server, setServer] = useState<ServerChoice>(defaults.server);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [codeAsked, setCodeAsked] = useState(false);
  const [code, setCode] = useState('');
  // State updates land at the next render; a second Enter pressed before it must not send a second login.
  const sending = useRef(false);
  const id = useId();

  const enabled = canSubmitLogin({ login, password, busy, codeAsked, code });

  const submit = async (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    if (!enabled || sending.current) return;
    const invalid = loginError(login);
    if (invalid !== null) {
      setError(invalid);
      return;
    }
    sending.current = true;
    setBusy(true);
    setError(null);
    rememberChoices(loginStorageEntries(login, savePassword, server));
    try {
      const result = await loginAccount(login, password, codeAsked ? code : '', savePassword, server);
      if (result === '2fa') {
        setCodeAsked(true);
        setCode('');
      } else {
        onDone?.();
      }
    } catch (err) {
      setError(errorText(err));
    } finally {
      sending.current = false;
      setBusy(false);
    }
  };

  const closeOnBackdrop = (e: MouseEvent<HTMLDivElement>) => {
    if (onDone && e.target === e.currentTarget) onDone();
  };

  return (
    <div className={onDone ? 'modal-bg' : 'login-bg'} onMouseDown={closeOnBackdrop}>
      <form className="dialog login" onSubmit={submit} noValidate>
        <div className="dialog-title">
          <span className="logo" aria-hidden="true">
            Q
          </span>
          Quorvex
          {onDone && (
            <span className="x" role="button" aria-label="Close" onClick={onDone}>
              ×
            </span>
          )}
        </div>
        <div className="form">
          <label htmlFor={id + 'server'}>Server</label>
          <select id={id + 'server'} value={server} onChange={(e) => setServer(e.target.value as ServerChoice)}>
            {SERVER_OPTIONS.map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </select>
          <label htmlFor={id + 'login'}>Login</label>
          <input
            id={id + 'login'}
            name="login"
            value={login}
            onChange={(e) => setLogin(cleanLoginInput(e.target.value))}
            placeholder="trading account number"
            inputMode="numeric"
            autoComplete="username"
            autoFocus={!prefill}
          />
          <label htmlFor={id + 'password'}>Password</label>
          <input
            id={id + 'password'}
            name="password"
            type="password"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
            readOnly={codeAsked}
            autoComplete="current-password"
            autoFocus={!!prefill}
          />
          {codeAsked && (
            <>
              <label htmlFor={id + 'code'}>2FA code</label>
              <AuthCodeInput id={id + 'code'} value={code} onChange={setCode} />
            </>
          )}
          <span />
          <label className="nd-check">
            <input type="checkbox" checked={savePassword} onChange={(e) => setSavePassword(e.target.checked)} /> Save
            password
          </label>
        </div>
        {error !== null && <div className="error">{error}</div>}
        <div className="actions">
          <button type="submit" className="btn-primary" disabled={!enabled}>
            {busy ? 'Connecting…' : 'Connect'}
          </button>
        </div>
        <div className="foot">
          Use the master password to trade, or the read-only (investor) password to only view the account. Forgot
          it? <ExternalLink href={CLIENT_PORTAL_URL}>Reset it in the client area</ExternalLink>.
        </div>
        {!hostBridge() && (
          <div className="foot phone-only">
            On a phone? Get the <ExternalLink href={PHONE_APP_URL}>Quorvex app</ExternalLink> for the full mobile
            experience.
          </div>
        )}
      </form>
    </div>
  );
}
