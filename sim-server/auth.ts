import { createHmac, randomBytes, timingSafeEqual } from 'node:crypto';
import { ACCOUNT_FIXTURES, type AccountFixture } from './accountsFixture';
import { SimError, badRequest } from './errors';
import { verifyTotp } from './totp';

// Logins, bearer tokens and passwords. Passwords are kept only as keyed hashes (the key is made fresh for each
// run), and compared in constant time.

export const INVALID_CREDENTIALS = 'Invalid credentials';
export const INVALID_CODE = 'Invalid authenticator code';
/**
 * Tokens kept at most per account; past it the account's own oldest is forgotten (its session then gets 401), so
 * logging in over and over with one account never ends another client's session.
 */
export const MAX_TOKENS_PER_ACCOUNT = 1000;
/** Failed logins and authenticator codes an account takes within the window before it is refused for a while. */
export const MAX_FAILED_LOGINS = 5;
export const FAILED_LOGIN_WINDOW_MS = 60_000;
const MIN_PASSWORD_LENGTH = 6;

export function tooManyFailures(waitMs: number): string {
  const seconds = Math.max(1, Math.ceil(waitMs / 1000));
  return `Too many failed login attempts for this account. Try again in ${seconds} s.`;
}

export interface TokenInfo {
  accountNo: string;
  clientId: string;
  readOnly: boolean;
  issuedAt: number;
}

interface AccountAuth {
  fixture: AccountFixture;
  masterHash: Buffer;
  /** Null when no investor password is set. */
  investorHash: Buffer | null;
}

export type LoginReply =
  | { requires_2fa: true }
  | {
      requires_2fa: false;
      mode: 'demo' | 'live';
      account_id: string;
      read_only: boolean;
      user: { first_name: string; last_name: string; email: string };
      tokens: { access_token: string; token_type: 'bearer' };
    };

export class AuthService {
  private readonly hashKey = randomBytes(32);
  private readonly accounts = new Map<string, AccountAuth>();
  private readonly tokens = new Map<string, TokenInfo>();
  /** Each account's live tokens, oldest first. */
  private readonly accountTokens = new Map<string, string[]>();
  /** Times of each account's recent failed logins and codes, oldest first. */
  private readonly failures = new Map<string, number[]>();

  constructor(private readonly now: () => number = Date.now) {
    this.reset();
  }

  reset(): void {
    this.accounts.clear();
    this.expireAll();
    this.failures.clear();
    for (const fixture of ACCOUNT_FIXTURES) {
      this.accounts.set(fixture.accountNo, {
        fixture,
        masterHash: this.hash(fixture.masterPassword),
        investorHash: fixture.investorPassword ? this.hash(fixture.investorPassword) : null,
      });
    }
  }

  fixture(accountNo: string): AccountFixture | undefined {
    return this.accounts.get(accountNo)?.fixture;
  }

  login(login: string, password: string, totp: string): LoginReply {
    const entry = this.accounts.get(login.trim());
    if (!entry) throw new SimError(401, INVALID_CREDENTIALS);
    const { fixture } = entry;
    // Checked before the password, so guesses made while refused learn nothing; correct logins never count.
    const waitMs = this.refusedFor(fixture.accountNo);
    if (waitMs > 0) throw new SimError(429, tooManyFailures(waitMs));
    let readOnly: boolean;
    if (this.matches(entry.masterHash, password)) readOnly = false;
    else if (entry.investorHash && this.matches(entry.investorHash, password)) readOnly = true;
    else throw this.failed(fixture.accountNo, INVALID_CREDENTIALS);
    if (fixture.totpSecret) {
      if (totp === '') return { requires_2fa: true };
      if (!verifyTotp(fixture.totpSecret, totp, this.now())) throw this.failed(fixture.accountNo, INVALID_CODE);
    }
    this.failures.delete(fixture.accountNo);
    const token = this.issueToken({ accountNo: fixture.accountNo, clientId: fixture.clientId, readOnly, issuedAt: this.now() });
    return {
      requires_2fa: false,
      mode: fixture.mode,
      account_id: fixture.accountNo,
      read_only: readOnly,
      user: { first_name: fixture.firstName, last_name: fixture.lastName, email: fixture.email },
      tokens: { access_token: token, token_type: 'bearer' },
    };
  }

  /** The session of a bearer token, or undefined for an unknown one. */
  session(token: string): TokenInfo | undefined {
    return this.tokens.get(token);
  }

  /** Every token becomes unknown (test control). */
  expireAll(): void {
    this.tokens.clear();
    this.accountTokens.clear();
  }

  private issueToken(info: TokenInfo): string {
    const token = randomBytes(32).toString('base64url');
    this.tokens.set(token, info);
    const own = this.accountTokens.get(info.accountNo) ?? [];
    own.push(token);
    if (own.length > MAX_TOKENS_PER_ACCOUNT) {
      const oldest = own.shift();
      if (oldest !== undefined) this.tokens.delete(oldest);
    }
    this.accountTokens.set(info.accountNo, own);
    return token;
  }

  /** Milliseconds until the account takes logins again; 0 when it takes them now. */
  private refusedFor(accountNo: string): number {
    const recent = this.recentFailures(accountNo);
    if (recent.length < MAX_FAILED_LOGINS) return 0;
    return recent[recent.length - MAX_FAILED_LOGINS] + FAILED_LOGIN_WINDOW_MS - this.now();
  }

  private recentFailures(accountNo: string): number[] {
    const since = this.now() - FAILED_LOGIN_WINDOW_MS;
    const recent = (this.failures.get(accountNo) ?? []).filter((t) => t > since);
    if (recent.length === 0) this.failures.delete(accountNo);
    else this.failures.set(accountNo, recent);
    return recent;
  }

  private failed(accountNo: string, message: string): SimError {
    this.failures.set(accountNo, [...this.recentFailures(accountNo), this.now()].slice(-MAX_FAILED_LOGINS));
    return new SimError(401, message);
  }

  /** The accounts the session may see: all of its client's, or only its own for a read-only login. */
  visibleAccounts(session: TokenInfo): AccountFixture[] {
    const all = [...this.accounts.values()].map((a) => a.fixture);
    return session.readOnly
      ? all.filter((f) => f.accountNo === session.accountNo)
      : all.filter((f) => f.clientId === session.clientId);
  }

  hasReadonlyPassword(accountNo: string): boolean {
    return this.accounts.get(accountNo)?.investorHash != null;
  }

  /** An account of the session's client, or a 400 for anything else. */
  ownAccount(session: TokenInfo, accountNo: string): AccountAuth {
    const entry = this.accounts.get(accountNo);
    if (!entry || entry.fixture.clientId !== session.clientId) throw badRequest(`Unknown account: ${accountNo}`);
    return entry;
  }

  /** Sets the investor password after checking the account's master password; an empty password removes it. */
  setReadonlyPassword(session: TokenInfo, accountNo: string, currentPassword: string, password: string): string {
    const entry = this.ownAccount(session, accountNo);
    if (!this.matches(entry.masterHash, currentPassword)) throw new SimError(403, INVALID_CREDENTIALS);
    if (password === '') {
      entry.investorHash = null;
      return 'read-only password removed';
    }
    checkNewPassword(password);
    if (this.matches(entry.masterHash, password)) {
      throw badRequest('The read-only password must differ from the master password');
    }
    entry.investorHash = this.hash(password);
    return 'read-only password updated';
  }

  setMasterPassword(session: TokenInfo, accountNo: string, password: string): string {
    const entry = this.ownAccount(session, accountNo);
    checkNewPassword(password);
    if (entry.investorHash && this.matches(entry.investorHash, password)) {
      throw badRequest('The master password must differ from the read-only password');
    }
    entry.masterHash = this.hash(password);
    return 'password updated';
  }

  private hash(password: string): Buffer {
    return createHmac('sha256', this.hashKey).update(password, 'utf8').digest();
  }

  private matches(hash: Buffer, password: string): boolean {
    return timingSafeEqual(hash, this.hash(password));
  }
}

function checkNewPassword(password: string): void {
  if (password.length < MIN_PASSWORD_LENGTH) {
    throw badRequest(`The new password must have at least ${MIN_PASSWORD_LENGTH} characters`);
  }
  if (password.length > 128) throw badRequest('The new password is too long (at most 128 characters)');
}
