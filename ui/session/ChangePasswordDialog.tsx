import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { api } from './api';
import { AuthCodeInput } from './AuthCodeInput';
import { errorText } from './errorText';
import { AUTH_CODE_LENGTH } from './loginForm';
import { FormRow, ModalDialog } from './ModalDialog';
import {
  CODE_NEEDED,
  INVESTOR_EXPLANATION,
  MASTER_EXPLANATION,
  MASTER_UNCONFIRMED,
  READ_ONLY_PASSWORD_GIVEN,
  READ_ONLY_SESSION_WARNING,
  accountOptionText,
  canRemoveReadonly,
  canSavePassword,
  checkMasterReply,
  hasReadonlyPassword,
  masterJournalLine,
  masterSuccessText,
  passwordFailureText,
  passwordWarnings,
  readonlyJournalLine,
  readonlyStateText,
  readonlySuccessText,
  type PasswordKind,
} from './passwordChange';
import { addJournal, getState } from './store';
import type { ReadOnlyPasswordStatus } from './types';

interface Message {
  text: string;
  ok: boolean;
}

/** Changes the investor (read-only) or the master password of the user's accounts. */
export function ChangePasswordDialog({ onClose }: { onClose: () => void }) {
  // Read once: a session switch while the dialog is open must not retarget what the user is typing for.
  const [session] = useState(() => getState().session);
  const readOnly = session === null || session.readOnly;
  const [statusList, setStatusList] = useState<ReadOnlyPasswordStatus[]>([]);
  const [account, setAccount] = useState(session?.accountNo ?? '');
  const [kind, setKind] = useState<PasswordKind>('investor');
  const [current, setCurrent] = useState('');
  const [newPassword, setNewPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<Message | null>(null);
  // The account whose master login asked for an authenticator code, and that code.
  const [codeAccount, setCodeAccount] = useState<string | null>(null);
  const [code, setCode] = useState('');
  const sending = useRef(false);
  const mounted = useRef(true);
  const lastLoad = useRef(0);

  const loadStatus = useCallback(async () => {
    const load = ++lastLoad.current;
    try {
      const list = await api.readonlyStatus();
      if (!mounted.current || load !== lastLoad.current) return;
      setStatusList(list);
      // The choice shown must be the account acted on: when the list lacks it, its first entry is chosen.
      setAccount((chosen) =>
        list.length > 0 && !list.some((e) => e.account_no === chosen) ? list[0].account_no : chosen,
      );
    } catch (err) {
      if (mounted.current && load === lastLoad.current) setMessage({ text: errorText(err), ok: false });
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    // A read-only session sees only the warning; the status list would be shown nowhere.
    if (!readOnly) void loadStatus();
    return () => {
      mounted.current = false;
    };
  }, [loadStatus, readOnly]);

  const hasReadonly = hasReadonlyPassword(statusList, account);
  const codeShown = kind === 'master' && codeAccount === account;
  const fields = { busy, current, newPassword, confirm };
  const okEnabled = canSavePassword(fields) && (!codeShown || code.length === AUTH_CODE_LENGTH);

  const run = async (remove: boolean) => {
    if (sending.current) return;
    sending.current = true;
    setBusy(true);
    setMessage(null);
    try {
      if (kind === 'investor') {
        const reply = await api.setReadonlyPassword(account, current, remove ? '' : newPassword);
        if (!mounted.current) return;
        setMessage({ text: readonlySuccessText(reply.message, remove), ok: true });
        addJournal(readonlyJournalLine(account, remove));
        void loadStatus();
      } else {
        // A public login that proves the current password; its token is not used and the session stays as it is.
        const reply = await api.login(account, current, codeShown ? code : '');
        const check = checkMasterReply(reply);
        if (check === 'code-needed') {
          if (!mounted.current) return;
          setCodeAccount(account);
          setCode('');
          setMessage({ text: CODE_NEEDED, ok: false });
          return;
        }
        if (check === 'read-only') throw new Error(READ_ONLY_PASSWORD_GIVEN);
        if (check === 'unconfirmed') throw new Error(MASTER_UNCONFIRMED);
        const changed = await api.setMasterPassword(account, newPassword);
        if (!mounted.current) return;
        setMessage({ text: masterSuccessText(changed.message), ok: true });
        addJournal(masterJournalLine(account));
        setCodeAccount(null);
        setCode('');
      }
      setCurrent('');
      setNewPassword('');
      setConfirm('');
    } catch (err) {
      if (mounted.current) setMessage({ text: passwordFailureText(errorText(err)), ok: false });
    } finally {
      sending.current = false;
      if (mounted.current) setBusy(false);
    }
  };

  const submit = (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    if (okEnabled) void run(false);
  };

  if (readOnly) {
    return (
      <ModalDialog title="Change Password" width={480} onClose={onClose}>
        <div className="nd-body">
          <p className="nd-warn">{READ_ONLY_SESSION_WARNING}</p>
        </div>
      </ModalDialog>
    );
  }

  return (
    <ModalDialog title="Change Password" width={480} onClose={onClose}>
      <form onSubmit={submit} noValidate>
        <div className="form nd-form">
          <FormRow label="Account">
            <select name="account" value={account} onChange={(e) => setAccount(e.target.value)}>
              {statusList.length > 0 ? (
                statusList.map((entry) => (
                  <option key={entry.account_no} value={entry.account_no}>
                    {accountOptionText(entry)}
                  </option>
                ))
              ) : (
                <option value={account}>{account}</option>
              )}
            </select>
          </FormRow>
          <FormRow label="Change">
            <div className="pw-kind">
              <label>
                <input type="radio" name="kind" checked={kind === 'investor'} onChange={() => setKind('investor')} />{' '}
                Read-only (investor) password
              </label>
              <label>
                <input type="radio" name="kind" checked={kind === 'master'} onChange={() => setKind('master')} /> Master
                password
              </label>
            </div>
          </FormRow>
          <FormRow label="Current master password">
            <input
              type="password"
              name="current"
              value={current}
              onChange={(e) => setCurrent(e.target.value)}
              autoComplete="current-password"
              autoFocus
            />
          </FormRow>
          <FormRow label={kind === 'investor' ? 'New read-only password' : 'New master password'}>
            <input
              type="password"
              name="new"
              value={newPassword}
              onChange={(e) => setNewPassword(e.target.value)}
              autoComplete="new-password"
            />
          </FormRow>
          <FormRow label="Confirm">
            <input
              type="password"
              name="confirm"
              value={confirm}
              onChange={(e) => setConfirm(e.target.value)}
              autoComplete="new-password"
            />
          </FormRow>
          {codeShown && (
            <FormRow label="2FA code">
              <AuthCodeInput value={code} onChange={setCode} />
            </FormRow>
          )}
        </div>
        <div className="nd-body">
          {kind === 'investor' ? (
            <>
              <p>{INVESTOR_EXPLANATION}</p>
              <p>{readonlyStateText(hasReadonly)}</p>
            </>
          ) : (
            <p>{MASTER_EXPLANATION}</p>
          )}
          {passwordWarnings(newPassword, confirm).map((w) => (
            <p key={w} className="nd-warn">
              {w}
            </p>
          ))}
          {message && <p className={message.ok ? 'nd-ok' : 'nd-warn'}>{message.text}</p>}
        </div>
        <div className="nd-foot">
          {kind === 'investor' && hasReadonly && (
            <button
              type="button"
              className="ct-btn nd-left"
              disabled={!canRemoveReadonly(fields)}
              onClick={() => void run(true)}
            >
              Remove read-only password
            </button>
          )}
          <button type="submit" className="ct-btn primary" disabled={!okEnabled}>
            {busy ? 'Saving…' : 'OK'}
          </button>
          <button type="button" className="ct-btn" onClick={onClose}>
            Close
          </button>
        </div>
      </form>
    </ModalDialog>
  );
}
