import { createHmac, randomBytes, timingSafeEqual } from 'node:crypto';
import { ACCOUNT_FIXTURES, type AccountFixture } from './accountsFixture';
import { SimError, badRequest } from './errors';
import { verifyTotp } from './totp';

// Logins, bearer tokens and passwords. Passwords are kept only as keyed hashes (the key is made fresh for each
// run), and compared in constant time.

export const INVALID_CREDENTIALS = 'Invalid credentials';
export const INVALID_CODE = 'Invalid authenticator code';
/** Tokens kept at most; the oldest are forgotten first (their sessions then get 401). */
export const MAX_TOKENS = 10000;
const MIN_PASSWORD_LENGTH = 6;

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

  constructor(private readonly now: () => number = Date.now) {
    this.reset();
  }

  reset(): void {
    this.accounts.clear();
    this.tokens.clear();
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
    let readOnly: boolean;
    if (this.matches(entry.masterHash, password)) readOnly = false;
    else if (entry.investorHash && this.matches(entry.investorHash, password)) readOnly = true;
    else throw new SimError(401, INVALID_CREDENTIALS);
    const { fixture } = entry;
    if (fixture.totpSecret) {
      if (totp === '') return { requires_2fa: true };
      if (!verifyTotp(fixture.totpSecret, totp, this.now())) throw new SimError(401, INVALID_CODE);
    }
    const token = randomBytes(32).toString('base64url');
    this.tokens.set(token, { accountNo: fixture.accountNo, clientId: fixture.clientId, readOnly, issuedAt: this.now() });
    if (this.tokens.size > MAX_TOKENS) {
      const oldest = this.tokens.keys().next().value;
      if (oldest !== undefined) this.tokens.delete(oldest);
    }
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
