import { ApiError, api, isUnreadableReply, setAuthToken } from './api';
import { startMarketData, stopMarketData } from './marketData';
import { resetRevaluationBase } from './revaluation';
import { openToken, sealToken } from './secureStore';
import { parseJson, readLocal, readSession, writeLocal, writeSession } from './storage';
import { addJournal, getState, setState } from './store';
import type { LoginResponse, SavedAccount, Session } from './types';

// Login, session start and restore, account switching, logout and the saved accounts.
// The access token is the session's only credential: it lives on the REST client and in session storage (so a
// reload keeps the session, a new run does not); in the saved accounts it is kept only in sealed form.

export const TOKEN_KEY = 'qv_token';
export const SESSION_KEY = 'qv_session';
export const ACCOUNTS_KEY = 'qv_accounts';
/** Session storage: "1" when the running session's token may be kept in its saved entry. */
export const TOKEN_SAVED_KEY = 'qv_token_saved';

export const DEMO_SERVER_MISMATCH = 'This is a demo account — choose server Quorvex-Demo.';
export const LIVE_SERVER_MISMATCH = 'This is a live account — choose server Quorvex-Live.';
export const UNREADABLE_LOGIN_REPLY = 'Unexpected login reply from the trading server.';

export type ServerChoice = 'live' | 'demo';

function isSessionRecord(value: unknown): value is Session {
  if (typeof value !== 'object' || value === null) return false;
  const s = value as Record<string, unknown>;
  return (
    typeof s.accountNo === 'string' &&
    s.accountNo !== '' &&
    typeof s.name === 'string' &&
    typeof s.readOnly === 'boolean' &&
    typeof s.demo === 'boolean'
  );
}

function isSavedAccount(value: unknown): value is SavedAccount {
  if (!isSessionRecord(value)) return false;
  const s = value as unknown as Record<string, unknown>;
  return (
    typeof s.savedAt === 'number' &&
    Number.isFinite(s.savedAt) &&
    (s.token === undefined || (typeof s.token === 'string' && s.token !== ''))
  );
}

/** Only the four session fields, whatever else the record carried. */
function sessionOf(record: Session): Session {
  return { accountNo: record.accountNo, name: record.name, readOnly: record.readOnly, demo: record.demo };
}

/** Saved entries are told apart by the account number together with the read-only flag. */
export function sameLogin(a: Pick<Session, 'accountNo' | 'readOnly'>, b: Pick<Session, 'accountNo' | 'readOnly'>) {
  return a.accountNo === b.accountNo && a.readOnly === b.readOnly;
}

/** The stored saved-account list; unreadable entries (or an unreadable list) are left out. */
export function loadSavedAccounts(): SavedAccount[] {
  const parsed = parseJson(readLocal(ACCOUNTS_KEY));
  if (!Array.isArray(parsed)) return [];
  return parsed.filter(isSavedAccount).map((entry) => {
    const clean: SavedAccount = { ...sessionOf(entry), savedAt: entry.savedAt };
    if (entry.token !== undefined) clean.token = entry.token;
    return clean;
  });
}

/** Writes the list (tokens already sealed) and mirrors it into the store. */
export function saveSavedAccounts(list: SavedAccount[]): void {
  // A full or blocked storage keeps the list for this run only; the session itself is unaffected.
  writeLocal(ACCOUNTS_KEY, JSON.stringify(list));
  setState({ saved: list });
}

/** Removes every saved entry of the account number, master and read-only alike. */
export function removeSavedAccount(accountNo: string): void {
  saveSavedAccounts(loadSavedAccounts().filter((entry) => entry.accountNo !== accountNo));
}

/**
 * Takes the token off the saved entry of this login. With `onlyToken`, only while the entry still holds that
 * sealed token: a login that saved a new token meanwhile (while a probe waited) keeps it.
 */
function forgetSavedToken(login: Pick<Session, 'accountNo' | 'readOnly'>, onlyToken?: string): void {
  const holds = (entry: SavedAccount) =>
    sameLogin(entry, login) && entry.token !== undefined && (onlyToken === undefined || entry.token === onlyToken);
  const list = loadSavedAccounts();
  if (!list.some(holds)) return;
  saveSavedAccounts(
    list.map((entry) => {
      if (!holds(entry)) return entry;
      const { token: _dropped, ...rest } = entry;
      return rest;
    }),
  );
}

/**
 * Seals the token (when given) and appends the entry at the end, replacing an entry of the same login.
 * `stillWanted` is asked once sealing is done: a session ended meanwhile must not leave its token behind.
 */
async function storeSavedAccount(session: Session, token: string | null, stillWanted = () => true): Promise<void> {
  const entry: SavedAccount = { ...sessionOf(session), savedAt: Date.now() };
  if (token !== null) {
    const sealed = await sealToken(token);
    if (sealed !== null) entry.token = sealed;
  }
  if (!stillWanted()) return;
  // Read the list after sealing, so a change made meanwhile is not overwritten.
  saveSavedAccounts([...loadSavedAccounts().filter((e) => !sameLogin(e, session)), entry]);
}

/** The session's access token from session storage, or null. */
export function storedToken(): string | null {
  const token = readSession(TOKEN_KEY);
  return token === null || token === '' ? null : token;
}

function journalAuthorized(session: Session): void {
  addJournal(`'${session.accountNo}': authorized${session.readOnly ? ' (read only)' : ''}`);
}

/**
 * Makes the session current and starts its market data; resolves once market start-up has loaded its lists.
 * `tokenSaved` tells a later reload whether this token may be written into the saved accounts.
 */
export async function startSession(session: Session, token: string, tokenSaved = false): Promise<void> {
  if (getState().session) stopMarketData();
  setAuthToken(token);
  writeSession(TOKEN_KEY, token);
  writeSession(SESSION_KEY, JSON.stringify(sessionOf(session)));
  writeSession(TOKEN_SAVED_KEY, tokenSaved ? '1' : null);
  setState({ session: sessionOf(session), ...resetRevaluationBase(), unreadablePositions: [], bots: [] });
  await startMarketData(logout);
}

function sessionFromReply(reply: LoginResponse): { session: Session; token: string } {
  const accountNo = reply.account_id;
  const token = reply.tokens?.access_token;
  // The reply was read at the endpoint table; a login needs both, which only a successful login carries.
  if (accountNo === undefined || token === undefined || token === '') throw new Error(UNREADABLE_LOGIN_REPLY);
  const user = reply.user ?? {};
  const fullName = `${user.first_name ?? ''} ${user.last_name ?? ''}`.trim();
  return {
    session: {
      accountNo,
      name: fullName !== '' ? fullName : (user.email ?? ''),
      readOnly: reply.read_only === true,
      demo: reply.mode === 'demo',
    },
    token,
  };
}

/**
 * The password login. Resolves "2fa" when the server wants an authenticator code (nothing else happens), "ok"
 * once the session runs; fails with the login's `ApiError` or with a server-mismatch error.
 */
export async function loginAccount(
  login: string,
  password: string,
  totp = '',
  savePassword = true,
  server?: ServerChoice,
): Promise<'ok' | '2fa'> {
  const reply = await api.login(login.trim(), password, totp);
  if (reply.requires_2fa) return '2fa';
  const isDemo = reply.mode === 'demo';
  if (server !== undefined && isDemo !== (server === 'demo')) {
    // The reply's token is dropped: nothing is stored and no session starts.
    throw new Error(isDemo ? DEMO_SERVER_MISMATCH : LIVE_SERVER_MISMATCH);
  }
  const { session, token } = sessionFromReply(reply);
  await storeSavedAccount(session, savePassword ? token : null);
  await startSession(session, token, savePassword);
  journalAuthorized(session);
  return 'ok';
}

/**
 * Switches to a saved account by its token. Resolves true once its session started, false when the entry has
 * no usable token or the server refused it (the caller then asks for the password). Never fails.
 */
export async function loginWithSavedToken(entry: SavedAccount): Promise<boolean> {
  try {
    const sealed = entry.token;
    if (!sealed) return false;
    const token = await openToken(sealed);
    if (token === null) {
      // Sealed with a key that is gone (site data cleared) or damaged: the token counts as none.
      forgetSavedToken(entry, sealed);
      return false;
    }
    try {
      // The probe carries its own token, so the running session's polls keep theirs meanwhile.
      await api.account(token);
    } catch (error) {
      // A success whose account the terminal cannot read still took the token; the polls deal with its figures.
      if (!isUnreadableReply(error)) {
        const status = error instanceof ApiError ? error.status : undefined;
        // Only the server's refusal makes the token worthless; a time-out or an outage says nothing about it.
        if (status === 401 || status === 403) forgetSavedToken(entry, sealed);
        return false;
      }
    }
    const session = sessionOf(entry);
    await startSession(session, token, true);
    journalAuthorized(session);
    return true;
  } catch {
    // The sealing key out of reach for the moment, or storage failing underneath: the token is kept for a later
    // try and the caller falls back to the password login.
    return false;
  }
}

let restoreRun: Promise<void> | null = null;

/** Restores the session kept in session storage; runs once per page load however often it is called. */
export function restoreSession(): Promise<void> {
  restoreRun ??= runRestore();
  return restoreRun;
}

/** Takes off the saved tokens that can no longer be opened, so the list does not offer a switch that must fail. */
async function forgetUnreadableTokens(saved: SavedAccount[]): Promise<void> {
  for (const entry of saved) {
    if (entry.token !== undefined && (await openToken(entry.token)) === null) forgetSavedToken(entry, entry.token);
  }
}

async function runRestore(): Promise<void> {
  const saved = loadSavedAccounts();
  setState({ saved });
  void forgetUnreadableTokens(saved).catch(() => {
    // The key is out of reach for now: every token is kept, and checked again when its entry is used.
  });
  const token = storedToken();
  const sessionText = readSession(SESSION_KEY);
  if (token === null || sessionText === null) return;
  const parsed = parseJson(sessionText);
  const session = isSessionRecord(parsed) ? sessionOf(parsed) : null;
  if (session === null) {
    // Unreadable: nothing of it is handed on, and it is not tried again on the next reload.
    writeSession(TOKEN_KEY, null);
    writeSession(SESSION_KEY, null);
    writeSession(TOKEN_SAVED_KEY, null);
    return;
  }
  setAuthToken(token);
  setState({ session });
  // A logout or another login while the token was being sealed has made this session history.
  const isCurrent = () => getState().session === session;
  if (!saved.some((entry) => sameLogin(entry, session))) {
    // The token goes into the entry only when the user chose to save the password for this session.
    await storeSavedAccount(session, readSession(TOKEN_SAVED_KEY) === '1' ? token : null, isCurrent);
  }
  if (isCurrent()) await startMarketData(logout);
}

/** Ends the session on this page; the server is not told. */
export function logout(): void {
  stopMarketData();
  setAuthToken(null);
  writeSession(TOKEN_KEY, null);
  writeSession(SESSION_KEY, null);
  writeSession(TOKEN_SAVED_KEY, null);
  const session = getState().session;
  if (session) forgetSavedToken(session);
  setState({ session: null, ...resetRevaluationBase(), unreadablePositions: [], bots: [] });
}
